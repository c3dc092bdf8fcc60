#include "engine/tracked_run.h"

#include <utility>

#include "engine/engine_run.h"
#include "state/active_processes.h"

namespace calyvex::engine {

std::expected<nlohmann::json, std::string> run_tracked(const TrackedRunKind& kind,
                                                       const RunSurroundings& surroundings) {
    auto engine_path = surroundings.engine_path();
    if (!engine_path) {
        return std::unexpected(engine_path.error());
    }
    const std::int64_t now = surroundings.now_millis();
    if (now < 0) {
        return std::unexpected(std::string("Failed to generate timestamp: the system clock is set before 1970"));
    }
    state::ActiveProcessMap& runs = state::active_processes_ref();
    const std::string run_id = runs.new_run_id(kind.id_prefix, now);
    auto command = kind.command(run_id, *engine_path);
    if (!command) {
        return std::unexpected(command.error());
    }

    auto child =
        spawn_engine(*engine_path, std::move(command->args), std::move(command->stdin_bytes), surroundings.spawn);
    if (!child) {
        return std::unexpected(child.error());
    }
    if (child->pid() == 0) {
        return std::unexpected(std::string("Failed to get process ID"));
    }
    runs.insert(run_id, child->ref());
    kind.announce(run_id);
    child->read_stderr_lines(kind.reader(run_id));

    auto finished = wait_for_engine(*child);
    runs.remove(run_id);
    child->wait_for_stderr_reader();
    if (!finished) {
        return std::unexpected(finished.error());
    }
    return kind.result(*finished);
}

}  // namespace calyvex::engine
