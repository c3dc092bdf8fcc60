#pragma once

// Reading an engine run's standard output as the one JSON value the run answers.

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace calyvex::engine {

// Turns an engine run's standard output into one JSON value: the whole text, decoded lossily and trimmed of Unicode
// white space, when it reads as JSON (of any kind); else the first trimmed line that begins with "{", ends with "}"
// and reads, each such line that does not read being reported on standard error as "Failed to parse potential JSON
// line: {}. Error: {}". Fails with "Failed to parse backend output as JSON: {}. Output start: '{}'", holding the
// whole text's reading error and its first 200 characters.
std::expected<nlohmann::json, std::string> parse_backend_output(std::string_view stdout_bytes);

}  // namespace calyvex::engine
