#pragma once

// The tracked form of a long engine run (conversion, folder extraction, sending): its record, its progress events
// and its end.

#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/engine_run.h"
#include "engine/run_result.h"
#include "engine/surroundings.h"
#include "platform/process.h"

namespace calyvex::engine {

// What makes one kind of tracked run (conversion, folder extraction, sending) different from the others. Every
// function receives the run identifier.
struct TrackedRunKind {
    // The identifier's kind prefix, such as "conv_".
    std::string_view id_prefix;
    // Makes the command line for the located engine; an error stops the run before anything starts.
    std::function<std::expected<EngineCommand, std::string>(const std::string& run_id, const std::string& engine_path)>
        command;
    // Sends the started event: after the run is in ACTIVE_PROCESSES, before its reader starts.
    std::function<void(const std::string& run_id)> announce;
    // The handler of the run's standard-error lines.
    std::function<platform::LineHandler(const std::string& run_id)> reader;
    // Turns the finished run into the command's answer; by default the result convention of engine runs.
    std::function<nlohmann::json(const platform::FinishedRun& run)> result = run_result;
};

// One tracked engine run from start to answer, the same for every kind: a followed run (`follow_engine`) that makes
// the identifier from the clock once the engine is found, records the started engine in ACTIVE_PROCESSES (where a
// cancel finds it), announces it, hands its standard error to the kind's reader, takes the entry out again once the
// engine has exited (also after a failed wait), answers only after the reader has handed over its last line, so that
// no event of the run follows its answer, and answers by the kind's result. Fails with the engine lookup's text,
// "Failed to generate timestamp: the system clock is set before 1970", the kind's own command error, "Failed to
// execute backend: {}", "Failed to get process ID" or "Failed to wait for backend: {}"; a run that fails before it is
// recorded has sent no event. Blocks the calling thread until the engine has exited and its reader has ended.
std::expected<nlohmann::json, std::string> run_tracked(const TrackedRunKind& kind, const Surroundings& surroundings);

}  // namespace calyvex::engine
