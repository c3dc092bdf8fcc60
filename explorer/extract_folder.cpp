#include "explorer/extract_folder.h"

#include <chrono>

#include "app/state/active_processes.h"
#include "engine/backend_path.h"
#include "engine/engine_run.h"
#include "engine/run_result.h"
#include "explorer/extract_progress_reader.h"
#include "framework/app.h"
#include "platform/clock.h"

namespace calyvex::explorer {
namespace {

// Through the application, so that every window of the interface hears the run, as with every other event.
EmitEvent to_every_window(const framework::WindowHandle& window) {
    return [app = window.app()](const std::string& event, const nlohmann::json& payload) { app.emit(event, payload); };
}

}  // namespace

std::expected<nlohmann::json, std::string> pst_extract_folder(const framework::WindowHandle& window,
                                                              const std::string& pst_file_path,
                                                              const std::string& folder_id) {
    auto engine = engine::backend_path();
    if (!engine) {
        return std::unexpected(engine.error());
    }
    if (std::chrono::system_clock::now() < std::chrono::system_clock::time_point{}) {
        return std::unexpected(std::string("Failed to generate timestamp: the system time is before 1970-01-01"));
    }
    state::ActiveProcessMap& active = state::active_processes_ref();
    const std::string extraction_id = active.new_run_id("extract_", platform::unix_time_millis());

    auto child = engine::spawn_engine(*engine, {"extract", pst_file_path, folder_id});
    if (!child) {
        return std::unexpected(child.error());
    }
    if (child->pid() == 0) {
        return std::unexpected(std::string("Failed to get process ID"));
    }
    active.insert(extraction_id, child->ref());
    EmitEvent emit = to_every_window(window);
    emit("extract-started", {{"extractionId", extraction_id}, {"pstFilePath", pst_file_path}, {"folderId", folder_id}});
    child->read_stderr_lines(extract_progress_reader(emit, extraction_id));

    auto run = engine::wait_for_engine(*child);
    active.remove(extraction_id);
    child->wait_for_stderr_reader();
    if (!run) {
        return std::unexpected(run.error());
    }
    return engine::run_result(*run);
}

}  // namespace calyvex::explorer
