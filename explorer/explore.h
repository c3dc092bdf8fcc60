#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>

namespace calyvex::explorer {

// Runs the engine on one file and answers its folder structure (the engine's ExploreResult), or the engine's failure
// object; blocks the calling thread until the engine exits. Writes "🔍 Starting pst_explore for: {}" and the timing
// line on standard error. Fails with the engine lookup's text or "Failed to execute backend: {}".
std::expected<nlohmann::json, std::string> pst_explore(const std::string& pst_file_path);

// Runs the engine to extract one inline attachment of one item and answers its AttachmentContent, or the engine's
// failure object; blocks the calling thread. The index reaches the engine unchecked, as a signed decimal.
std::expected<nlohmann::json, std::string> pst_extract_attachment(const std::string& pst_file_path,
                                                                  const std::string& message_id,
                                                                  std::int32_t attachment_index);

}  // namespace calyvex::explorer
