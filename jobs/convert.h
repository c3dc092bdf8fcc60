#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/surroundings.h"
#include "framework/window.h"

namespace calyvex::jobs {

// The arguments of one conversion, as the interface sends them.
struct ConvertRequest {
    std::string pst_file_path;
    std::string format;
    std::string output_directory;
    std::string message_id;
    nlohmann::json options;  // only an object adds option flags
};

// Converts one file by one engine run: announces it with "convert-started", turns its progress lines into
// "convert-progress" events through the calling window, records it in ACTIVE_PROCESSES while it runs (so that it
// can be cancelled), and answers the engine's JSON by the result convention of engine runs, once every progress line
// has been handed on. Rejected with "CalyvexEngine not found at {}", "Failed to generate timestamp: {}", the
// temporary folder's error, "Failed to execute backend: {}", "Failed to get process ID" or "Failed to wait for
// backend: {}".
std::expected<nlohmann::json, std::string> pst_convert(const ConvertRequest& request, framework::WindowHandle window,
                                                       const engine::Surroundings& surroundings = {});

}  // namespace calyvex::jobs
