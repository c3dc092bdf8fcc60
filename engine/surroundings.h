#pragma once

// What an engine run takes from around it (the engine's place, the folders, a spawner, a console, a clock), so
// that tests can pass their own.

#include <cstdint>
#include <cstdio>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "engine/backend_path.h"
#include "engine/service_clock.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/process.h"

namespace calyvex::engine {

// Starts a child for the engine; fails with the system's description.
using Spawner = std::function<std::expected<platform::ChildProcess, std::string>(const platform::RunRequest&)>;

// Takes one console line, which ends with its line feed.
using Console = std::function<void(const std::string& line)>;

// What the shell's uses of the engine, its runs and its service, take from around them. The defaults are the real
// ones; tests pass fakes.
struct Surroundings {
    // Where the engine is, looked up anew for every run and every start of the service.
    std::function<std::expected<std::string, std::string>()> engine_path = [] { return backend_path(); };
    // How the engine is started. Every child gets its lifeline there (platform/lifeline.h), so it ends with the shell.
    Spawner spawn = platform::ChildProcess::spawn;
    // The environment that places the private temporary folder (pause files, send logs) and the application-data
    // root (checkpoints).
    platform::EnvLookup env = platform::process_env;
    // The wall clock that names a tracked run and stamps its send log.
    std::function<std::int64_t()> now_millis = platform::unix_time_millis;
    // The monotonic clock of the service's timers, heartbeat ages and stop deadline.
    std::shared_ptr<ServiceClock> clock = system_service_clock();
    // Where the service's console lines go.
    Console console = [](const std::string& line) { std::fputs(line.c_str(), stderr); };
    // Whether the console also shows the answer to every ping, every ten seconds while nothing changes: only when
    // CALYVEX_DEBUG is set.
    bool show_pings = env("CALYVEX_DEBUG").has_value();
};

}  // namespace calyvex::engine
