/*
 * Makes one path component from arbitrary text. safe_component repairs invalid UTF-8, turns
 * separators, reserved punctuation and control bytes into '_', trims dots and blanks at both ends,
 * then hands off to cut_component for the byte limit. Cutting can expose new trailing dots or
 * blanks, so cut_component trims again and falls back to "untitled".
 */
#include "calendar-engine/safe_name.h"

#include "platform/utf8.h"

namespace calyvex::calendar_engine {
namespace {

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
            // Covers control bytes below 0x20, tab and newline included, and DEL. Bytes 0x80 and
            // up pass, so UTF-8 sequences stay whole.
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
    // For example, "  .hidden.  " trims to "hidden", while ".." trims to empty, which
    // cut_component turns into "untitled".
    return cut_component(std::string_view(text).substr(begin, end - begin), MAX_NAME_BYTES);
}

std::string cut_component(std::string_view component, std::size_t max_bytes) {
    std::string_view cut = platform::utf8_prefix_bytes(component, max_bytes);
    while (!cut.empty() && is_trimmed(cut.back())) {
        cut.remove_suffix(1);
    }
    return cut.empty() ? "untitled" : std::string(cut);
}

}  // namespace calyvex::calendar_engine
