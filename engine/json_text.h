#pragma once

// Parsing the engine's JSON texts with a bound on their nesting.

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace calyvex::engine {

// The deepest nesting of arrays and objects read from the engine: its answers nest a few levels, and the JSON values
// the shell keeps are copied and written out recursively, so a deeper text would end the shell on its stack.
inline constexpr int MAX_JSON_DEPTH = 512;

// Fails with "nesting deeper than 512 levels" when the text's arrays and objects nest deeper than MAX_JSON_DEPTH;
// brackets inside strings do not count. Looks at each byte once and builds nothing.
std::expected<void, std::string> within_nesting_bound(std::string_view text);

// Reads the text as exactly one JSON value with nothing but spaces, tabs, carriage returns and line feeds around it.
// Fails with the JSON reader's description, or with the nesting bound's. A leading byte-order mark is an error like
// any other character that is not JSON: the reader underneath would skip it silently.
std::expected<nlohmann::json, std::string> read_json_text(std::string_view text);

}  // namespace calyvex::engine
