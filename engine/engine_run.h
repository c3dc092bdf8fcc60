#pragma once

#include <expected>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace calyvex::engine {

// Starts a child for an engine run; fails with the system's description. Tests pass their own.
using Spawner = std::function<std::expected<platform::ChildProcess, std::string>(const platform::RunRequest&)>;

// Starts the engine at `engine_path` with these arguments as a child whose standard error a reader may take.
// Fails with "Failed to execute backend: {}".
std::expected<platform::ChildProcess, std::string> spawn_engine(const std::string& engine_path,
                                                                std::vector<std::string> args,
                                                                std::optional<std::string> stdin_bytes = {},
                                                                const Spawner& spawn = platform::ChildProcess::spawn);

// Waits for a spawned engine's exit, collecting its standard output. Fails with "Failed to wait for backend: {}".
std::expected<platform::FinishedRun, std::string> wait_for_engine(platform::ChildProcess& engine);

// A blocking engine run on the calling thread. Fails with "Failed to execute backend: {}" when the engine cannot be
// started or its output cannot be collected.
std::expected<platform::FinishedRun, std::string> run_engine_blocking(const std::string& engine_path,
                                                                      std::vector<std::string> args,
                                                                      std::optional<std::string> stdin_bytes = {});

// The asynchronous one-shot engine run; fails like the blocking one.
std::future<std::expected<platform::FinishedRun, std::string>> run_engine_one_shot(const std::string& engine_path,
                                                                                   std::vector<std::string> args);

}  // namespace calyvex::engine
