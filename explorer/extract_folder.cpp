#include "explorer/extract_folder.h"

#include "engine/tracked_run.h"
#include "explorer/extract_progress_reader.h"
#include "framework/app.h"

namespace calyvex::explorer {

std::expected<nlohmann::json, std::string> pst_extract_folder(const framework::WindowHandle& window,
                                                              const std::string& pst_file_path,
                                                              const std::string& folder_id,
                                                              const engine::RunSurroundings& surroundings) {
    // Through the application, so that every window of the interface hears the run, as with every other event.
    const EmitEvent emit = [app = window.app()](const std::string& event, const nlohmann::json& payload) {
        app.emit(event, payload);
    };
    return engine::run_tracked(
        {.id_prefix = "extract_",
         .command = [&](const std::string&, const std::string&) -> std::expected<engine::EngineCommand, std::string> {
             return engine::EngineCommand{{"extract", pst_file_path, folder_id}, std::nullopt};
         },
         .announce =
             [&](const std::string& extraction_id) {
                 emit("extract-started",
                      {{"extractionId", extraction_id}, {"pstFilePath", pst_file_path}, {"folderId", folder_id}});
             },
         .reader = [&](const std::string& extraction_id) { return extract_progress_reader(emit, extraction_id); }},
        surroundings);
}

}  // namespace calyvex::explorer
