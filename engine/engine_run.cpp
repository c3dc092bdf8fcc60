/*
 * Starts the engine through start_engine, which asks the surroundings for the engine's path, has
 * the command maker build the arguments and standard-input bytes for that path, and spawns the
 * child. run_engine then only waits for the child. follow_engine gives the child to the follower
 * and streams its standard error into the handler the follower returns. It then waits, tells the
 * follower of the exit, and joins the stderr reader before answering.
 */
#include "engine/engine_run.h"

#include <utility>

namespace calyvex::engine {
namespace {

std::unexpected<std::string> execute_failure(const std::string& description) {
    return std::unexpected("Failed to execute backend: " + description);
}

// Lookup and command errors pass through unchanged; only a failed spawn gets the execute prefix.
std::expected<platform::ChildProcess, std::string> start_engine(const CommandMaker& command,
                                                                const Surroundings& surroundings) {
    auto engine_path = surroundings.engine_path();
    if (!engine_path) {
        return std::unexpected(engine_path.error());
    }
    auto made = command(*engine_path);
    if (!made) {
        return std::unexpected(made.error());
    }
    auto engine = surroundings.spawn({*engine_path, std::move(made->args), std::move(made->stdin_bytes)});
    if (!engine) {
        return execute_failure(engine.error());
    }
    return engine;
}

}  // namespace

std::expected<platform::FinishedRun, std::string> run_engine(EngineCommand command, const Surroundings& surroundings) {
    // The maker moves the command out, which is sound because start_engine calls it exactly once.
    auto engine = start_engine(
        [&command](const std::string&) -> std::expected<EngineCommand, std::string> { return std::move(command); },
        surroundings);
    if (!engine) {
        return std::unexpected(engine.error());
    }
    // For its caller this run is one step: an output that cannot be collected fails it as a failed start does.
    auto run = engine->wait();
    if (!run) {
        return execute_failure(run.error());
    }
    return run;
}

std::expected<platform::FinishedRun, std::string> follow_engine(const CommandMaker& command,
                                                                const RunFollower& follower,
                                                                const Surroundings& surroundings) {
    auto engine = start_engine(command, surroundings);
    if (!engine) {
        return std::unexpected(engine.error());
    }
    auto reader = follower.started(*engine);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    engine->read_stderr_lines(std::move(*reader));
    auto run = engine->wait();
    // A failed wait still reaches both exited and the join below, so once the follower's handler
    // is accepted it always hears of the exit and the reader is always joined.
    follower.exited();
    engine->wait_for_stderr_reader();
    if (!run) {
        return std::unexpected("Failed to wait for backend: " + run.error());
    }
    return run;
}

}  // namespace calyvex::engine
