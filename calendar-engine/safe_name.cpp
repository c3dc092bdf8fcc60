#include "calendar-engine/safe_name.h"

#include "platform/utf8.h"

namespace calyvex::calendar_engine {
namespace {

constexpr std::size_t MAX_NAME_BYTES = 120;

bool is_replaced(unsigned char c) {
    switch (c) {
        case '/':
        case '\\':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            return true;
        default:
            return c < 0x20 || c == 0x7F;
    }
}

bool is_trimmed(char c) {
    return c == '.' || c == ' ' || c == '\t';
}

}  // namespace

std::string safe_component(std::string_view name) {
    std::string text = platform::utf8_lossy(name);
    for (char& c : text) {
        if (is_replaced(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    std::size_t begin = 0;
    while (begin < text.size() && is_trimmed(text[begin])) {
        ++begin;
    }
    std::size_t end = text.size();
    while (end > begin && is_trimmed(text[end - 1])) {
        --end;
    }
    std::string_view trimmed = std::string_view(text).substr(begin, end - begin);
    trimmed = platform::utf8_prefix_bytes(trimmed, MAX_NAME_BYTES);
    // A cut can expose a trailing dot or blank again.
    while (!trimmed.empty() && is_trimmed(trimmed.back())) {
        trimmed.remove_suffix(1);
    }
    if (trimmed.empty()) {
        return "untitled";
    }
    return std::string(trimmed);
}

}  // namespace calyvex::calendar_engine
