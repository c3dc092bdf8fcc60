/*
 * Turns raw calendar bytes into output-ready text and compares or encodes names. clean_text and
 * fold_case first pass the bytes through platform::utf8_lossy, so the byte tests and ICU after it
 * see valid UTF-8. The ASCII helpers change only bytes in 'a'-'z' or 'A'-'Z' and leave every other
 * byte, UTF-8 included, as it is.
 */
#include "calendar-engine/text.h"

#include <unicode/unistr.h>

#include "platform/utf8.h"

namespace calyvex::calendar_engine {

std::string clean_text(std::string_view bytes) {
    const std::string valid = platform::utf8_lossy(bytes);
    std::string out;
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size(); ++i) {
        const auto c = static_cast<unsigned char>(valid[i]);
        // Drops every C0 control but TAB and LF, so CR goes too and a CRLF line end becomes LF;
        // e.g. the bytes a, 0x01, b give "ab".
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
            continue;
        }
        // C1 controls, U+0080..U+009F, are C2 80..C2 9F in UTF-8.
        if (c == 0xC2 && i + 1 < valid.size() && static_cast<unsigned char>(valid[i + 1]) < 0xA0) {
            ++i;
            continue;
        }
        out.push_back(valid[i]);
    }
    return out;
}

std::string unescape_text(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out.push_back(value[i]);
            continue;
        }
        // Both bytes are consumed: backslash-comma gives a comma, and backslash-n or backslash-N
        // gives a line feed.
        const char next = value[++i];
        out.push_back(next == 'n' || next == 'N' ? '\n' : next);
    }
    return out;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z') {
            x = static_cast<char>(x - 'a' + 'A');
        }
        if (y >= 'a' && y <= 'z') {
            y = static_cast<char>(y - 'a' + 'A');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

std::string fold_case(std::string_view text) {
    const std::string valid = platform::utf8_lossy(text);
    icu::UnicodeString folded =
        icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())));
    folded.foldCase();
    std::string out;
    folded.toUTF8String(out);
    return out;
}

std::string percent_encode(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                byte == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            // High nibble first, then low: a space (0x20) gives "%20", and "é" (C3 A9) gives
            // "%C3%A9".
            out += HEX[byte >> 4];
            out += HEX[byte & 0x0F];
        }
    }
    return out;
}

}  // namespace calyvex::calendar_engine
