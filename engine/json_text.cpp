/*
 * Parses engine JSON text after two checks: a leading byte-order mark is refused, and a single
 * linear scan rejects nesting beyond MAX_JSON_DEPTH before the recursive parser ever runs. Library
 * parse exceptions become plain error texts.
 */
#include "engine/json_text.h"

namespace calyvex::engine {

std::expected<void, std::string> within_nesting_bound(std::string_view text) {
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    // Brackets count only outside strings, and escaped skips the character after a backslash so an
    // escaped quote does not end a string. For example, 513 opening brackets in a row fail at the
    // 513th.
    for (const char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > MAX_JSON_DEPTH) {
                return std::unexpected("nesting deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels");
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return {};
}

std::expected<nlohmann::json, std::string> read_json_text(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) {
        return std::unexpected(std::string("syntax error at line 1, column 1: a byte-order mark is not JSON"));
    }
    if (auto bounded = within_nesting_bound(text); !bounded) {
        return std::unexpected(bounded.error());
    }
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

}  // namespace calyvex::engine
