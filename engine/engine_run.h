#pragma once

#include <expected>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace calyvex::engine {

// Starts the engine at `engine_path` with these arguments as a child whose standard error a reader may take.
// Fails with "Failed to execute backend: {}".
std::expected<platform::ChildProcess, std::string> spawn_engine(const std::string& engine_path,
                                                                std::vector<std::string> args,
                                                                std::optional<std::string> stdin_bytes = {});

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
