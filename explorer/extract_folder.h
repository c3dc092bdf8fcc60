#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/surroundings.h"
#include "framework/window.h"

namespace calyvex::explorer {

// Streams one folder's items through the engine: records the run as "extract_<millis>" in ACTIVE_PROCESSES (so that
// a cancel can end it) from the engine's start to the end of the wait, sends "extract-started", then
// "extract-progress" for the engine's progress lines and "extract-items" for batches of its item lines to every window
// of the calling window's application, and answers the engine's ExtractFolderResult (without the `Messages` that the
// batches already carried, extract_answer.h), or the failure object of the result convention. Answers only after every
// line of the engine's standard error has been handed on, so no event of the run follows its answer. Fails with the
// engine lookup's text, "Failed to generate timestamp: {}", "Failed to execute backend: {}", "Failed to get process ID"
// or "Failed to wait for backend: {}". Blocks the calling thread (a runtime task) until the engine exits.
std::expected<nlohmann::json, std::string> pst_extract_folder(const framework::WindowHandle& window,
                                                              const std::string& pst_file_path,
                                                              const std::string& folder_id,
                                                              const engine::Surroundings& surroundings = {});

}  // namespace calyvex::explorer
