/*
 * Converts a path to the JSON value the engine stores and back: stored_path keeps valid UTF-8 as a
 * string, else writes each byte as two lowercase hex digits, high half first; path_of_stored
 * undoes either form.
 */
#include "calendar-engine/pipeline/stored_path.h"

#include "platform/utf8.h"

namespace calyvex::calendar_engine::pipeline {
namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";

// Only lowercase digits count, as HEX_DIGITS writes them; 'A' answers -1, so the stored value is
// refused.
int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

}  // namespace

nlohmann::ordered_json stored_path(const std::string& path) {
    if (platform::is_valid_utf8(path)) {
        return path;
    }
    std::string hex;
    hex.reserve(path.size() * 2);
    for (const char c : path) {
        // The unsigned cast keeps bytes above 0x7F positive: byte 0xC3 gives 'c' then '3'.
        hex += HEX_DIGITS[static_cast<unsigned char>(c) >> 4];
        hex += HEX_DIGITS[static_cast<unsigned char>(c) & 0xF];
    }
    return {{"Hex", std::move(hex)}};
}

std::optional<std::string> path_of_stored(const nlohmann::json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    const auto hex = value.is_object() && value.size() == 1 ? value.find("Hex") : value.end();
    // The even length checked here keeps digits[i + 1] in range in the loop below.
    if (hex == value.end() || !hex->is_string() || hex->get_ref<const std::string&>().size() % 2 != 0) {
        return std::nullopt;
    }
    const std::string& digits = hex->get_ref<const std::string&>();
    std::string path;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = hex_value(digits[i]);
        const int low = hex_value(digits[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // E.g. "c3" gives 12 * 16 + 3 = 195, the byte 0xC3.
        path += static_cast<char>(high * 16 + low);
    }
    return path;
}

}  // namespace calyvex::calendar_engine::pipeline
