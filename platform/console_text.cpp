/*
 * Walks outside text byte by byte: ASCII is kept or escaped, and a byte from 0x80 up is tried as
 * the lead of a UTF-8 sequence, which sequence_length checks with is_valid_utf8 before it is
 * copied whole or, for C1 controls, escaped.
 */
#include "platform/console_text.h"

#include <cstdio>

#include "platform/utf8.h"

namespace calyvex::platform {
namespace {

std::string escaped(const char* form, unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, form, value);
    return text;
}

// The length of the well-formed UTF-8 sequence at the start of `rest`, or 0.
std::size_t sequence_length(std::string_view rest) {
    unsigned char lead = static_cast<unsigned char>(rest.front());
    // Continuation bytes 0x80..0xBF give 0 and are escaped one by one; a lead such as 0xE6 claims
    // 3 bytes.
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || length > rest.size() || !is_valid_utf8(rest.substr(0, length)))
        return 0;
    return length;
}

}  // namespace

std::string console_safe(std::string_view text) {
    std::string safe;
    safe.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        unsigned char byte = static_cast<unsigned char>(text[at]);
        if (byte == '\\') {
            safe += "\\\\";
            ++at;
        } else if (byte < 0x20 || byte == 0x7F) {
            safe += escaped("\\x%02x", byte);
            ++at;
        } else if (byte < 0x80) {
            safe += static_cast<char>(byte);
            ++at;
        } else if (std::size_t length = sequence_length(text.substr(at)); length == 0) {
            safe += escaped("\\x%02x", byte);
            ++at;
        } else if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
            // U+0080..U+009F: terminals that read UTF-8 may still act on these as controls (U+009B opens a sequence).
            safe += escaped("\\u%04x", static_cast<unsigned char>(text[at + 1]));
            at += 2;
        } else {
            safe.append(text.substr(at, length));
            at += length;
        }
    }
    return safe;
}

}  // namespace calyvex::platform
