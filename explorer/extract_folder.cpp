#include "explorer/extract_folder.h"

#include "engine/tracked_run.h"
#include "explorer/extract_answer.h"
#include "explorer/extract_progress_reader.h"
#include "explorer/item_batches.h"
#include "framework/app.h"

namespace calyvex::explorer {

std::expected<nlohmann::json, std::string> pst_extract_folder(const framework::WindowHandle& window,
                                                              const std::string& pst_file_path,
                                                              const std::string& folder_id,
                                                              const engine::Surroundings& surroundings) {
    // Through the application, so that every window of the interface hears the run, as with every other event.
    const EmitEvent emit = [app = window.app()](const std::string& event, const nlohmann::json& payload) {
        app.emit(event, payload);
    };
    std::shared_ptr<ItemBatches> batches;
    auto answer = engine::run_tracked(
        {.id_prefix = "extract_",
         .command = [&](const std::string&, const std::string&) -> std::expected<engine::EngineCommand, std::string> {
             return engine::EngineCommand{{"extract", pst_file_path, folder_id}, std::nullopt};
         },
         .announce =
             [&](const std::string& extraction_id) {
                 emit("extract-started",
                      {{"extractionId", extraction_id}, {"pstFilePath", pst_file_path}, {"folderId", folder_id}});
             },
         .reader =
             [&](const std::string& extraction_id) {
                 batches = std::make_shared<ItemBatches>(emit, extraction_id);
                 return extract_progress_reader(batches, extraction_id);
             },
         // Called once the reader has handed over its last line, so every item the batches will send is counted.
         .result =
             [&](const platform::FinishedRun& run) {
                 return extract_answer(run, batches ? batches->items_taken() : 0);
             }},
        surroundings);
    // The reader has handed over its last line; what it still holds goes out before the answer.
    if (batches) {
        batches->finish();
    }
    return answer;
}

}  // namespace calyvex::explorer
