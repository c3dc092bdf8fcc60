#include "engine/json_text.h"

namespace calyvex::engine {

std::expected<nlohmann::json, std::string> read_json_text(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) {
        return std::unexpected(std::string("syntax error at line 1, column 1: a byte-order mark is not JSON"));
    }
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

}  // namespace calyvex::engine
