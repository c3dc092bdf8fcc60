#pragma once

// The one way the shell runs the engine: its command line, its request, its outcome.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/surroundings.h"
#include "platform/process.h"

namespace calyvex::engine {

// The engine's command line of one run, and the request bytes it reads on standard input, if any.
struct EngineCommand {
    std::vector<std::string> args;
    std::optional<std::string> stdin_bytes = std::nullopt;
};

// Makes the command line for the engine found at `engine_path`; an error stops the run before anything starts.
using CommandMaker = std::function<std::expected<EngineCommand, std::string>(const std::string& engine_path)>;

// What a caller does while the engine of its run is alive.
struct RunFollower {
    // Called once the engine has started; answers the handler of its standard-error lines. A failure ends the run
    // there, the engine killed and reaped.
    std::function<std::expected<platform::LineHandler, std::string>(const platform::ChildProcess& engine)> started;
    // Called once the engine has exited or its wait has failed, while the handler may still be on its last lines.
    std::function<void()> exited = [] {};
};

// Runs the engine once on the calling thread and collects everything it writes: locates it by the surroundings,
// starts it with the command and waits for its exit. Fails with the engine lookup's text, or "Failed to execute
// backend: {}" when the engine cannot be started or its output cannot be collected.
std::expected<platform::FinishedRun, std::string> run_engine(EngineCommand command,
                                                             const Surroundings& surroundings = {});

// Runs the engine once on the calling thread while the caller follows it: locates it, makes its command line for
// that place, starts it, tells the follower, hands each line of its standard error to the follower's handler as it
// arrives, waits for the exit and tells the follower again, and answers only once the handler has had the last line,
// so that nothing of the run follows its answer (whose `stderr_bytes` stay empty). Fails with the engine lookup's
// text, the command's own error, "Failed to execute backend: {}", the follower's own error or "Failed to wait for
// backend: {}".
std::expected<platform::FinishedRun, std::string> follow_engine(const CommandMaker& command,
                                                                const RunFollower& follower,
                                                                const Surroundings& surroundings = {});

}  // namespace calyvex::engine
