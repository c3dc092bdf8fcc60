/*
 * Drives one tracked engine run through `follow_engine`: the kind's callbacks are wired into its
 * command step and its start and exit hooks. In between, the run is recorded in the shared
 * active-process map under the identifier made here.
 */
#include "engine/tracked_run.h"

#include "state/active_processes.h"

namespace calyvex::engine {

std::expected<nlohmann::json, std::string> run_tracked(const TrackedRunKind& kind, const Surroundings& surroundings) {
    state::ActiveProcessMap& runs = state::active_processes_ref();
    // Empty until the command callback sets it; the started and exited hooks use whatever it holds
    // when they run.
    std::string run_id;
    auto finished = follow_engine(
        [&](const std::string& engine_path) -> std::expected<EngineCommand, std::string> {
            const std::int64_t now = surroundings.now_millis();
            // A negative millisecond count means a clock before the epoch, so the run stops here
            // with no identifier made and nothing recorded.
            if (now < 0) {
                return std::unexpected(
                    std::string("Failed to generate timestamp: the system clock is set before 1970"));
            }
            run_id = runs.new_run_id(kind.id_prefix, now);
            return kind.command(run_id, engine_path);
        },
        {.started = [&](const platform::ChildProcess& engine) -> std::expected<platform::LineHandler, std::string> {
             // A pid of 0 counts as no usable process; this error comes before the insert, so no
             // entry is made and no event is announced.
             if (engine.pid() == 0) {
                 return std::unexpected(std::string("Failed to get process ID"));
             }
             runs.insert(run_id, engine.ref());
             kind.announce(run_id);
             return kind.reader(run_id);
         },
         .exited = [&] { runs.remove(run_id); }},
        surroundings);
    if (!finished) {
        return std::unexpected(finished.error());
    }
    return kind.result(*finished);
}

}  // namespace calyvex::engine
