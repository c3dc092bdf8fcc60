#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace calyvex::engine {

// Reads the text as exactly one JSON value with nothing but spaces, tabs, carriage returns and line feeds around it.
// Fails with the JSON reader's description. A leading byte-order mark is an error like any other character that is
// not JSON: the reader underneath would skip it silently.
std::expected<nlohmann::json, std::string> read_json_text(std::string_view text);

}  // namespace calyvex::engine
