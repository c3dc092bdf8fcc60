#pragma once

// The single-instance module: a second start hands its arguments to the running instance and ends.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "framework/module.h"
#include "framework/single_instance/single_instance_record.h"

namespace calyvex::framework {

// Called on the running instance's main thread for every second start; the second start ends once it returns.
using SecondInstanceCallback = std::function<void(AppHandle& app, std::vector<std::string> args, std::string cwd)>;

struct SingleInstanceOptions {
    // Off: the module only holds its place in the module order (tests run many applications side by side).
    bool enabled = true;
    // The private per-user folder of the lock file and the socket; the platform's private temporary folder.
    std::function<Result<std::filesystem::path>()> folder;
    // How long the running instance waits for a connected peer's record.
    std::chrono::milliseconds read_timeout = std::chrono::seconds(2);
    // How long a second start waits for the running instance to take its record.
    std::chrono::milliseconds answer_timeout = std::chrono::seconds(60);
};

// The "single-instance" module. While the application is built (before anything needs a display) it takes the
// lock file of its folder: the first start holds it for the process's life and listens on a Unix-domain socket
// beside it; a later start sends its arguments and working folder there as one record, waits until the running
// instance's callback has returned on its main thread, and ends with status 0 without a window. A peer of another
// user, an oversized or malformed record, or one that does not arrive within the read timeout is refused.
std::shared_ptr<Module> make_single_instance_module(SecondInstanceCallback callback, SingleInstanceOptions options);

// This process's own start as a second start would hand it over: /proc/self/exe first, then the arguments after
// the program name, and the current folder.
SecondStart own_start();

}  // namespace calyvex::framework
