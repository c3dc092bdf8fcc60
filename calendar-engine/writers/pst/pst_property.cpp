#include "calendar-engine/writers/pst/pst_property.h"

namespace calyvex::calendar_engine::writers::pst {

std::size_t fixed_size(std::uint16_t type) {
    switch (type) {
        case types::boolean:
            return 1;
        case types::int16:
            return 2;
        case types::int32:
        case types::floating32:
        case types::error:
            return 4;
        case types::floating64:
        case types::currency:
        case types::app_time:
        case types::int64:
        case types::time:
            return 8;
        default:
            return 0;
    }
}

}  // namespace calyvex::calendar_engine::writers::pst

namespace calyvex::calendar_engine::writers::pst {
namespace {

// Writes one code unit at `at` of a string already sized for the result, and moves past it.
void put_unit(std::string& out, std::size_t& at, std::uint32_t unit) {
    out[at++] = static_cast<char>(unit & 0xFF);
    out[at++] = static_cast<char>(unit >> 8);
}

// The code point at `at` and its length, or U+FFFD and 1 for anything that is not a well-formed sequence.
std::pair<std::uint32_t, std::size_t> decode(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    std::uint32_t point = 0, minimum = 0;
    if (lead < 0x80) {
        return {lead, 1};
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, point = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, point = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, point = lead & 0x07, minimum = 0x10000;
    } else {
        return {0xFFFD, 1};
    }
    if (at + length > text.size()) {
        return {0xFFFD, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return {0xFFFD, 1};
        }
        point = (point << 6) | (byte(at + i) & 0x3F);
    }
    if (point < minimum || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
        return {0xFFFD, 1};
    }
    return {point, length};
}

}  // namespace

std::string utf16le(std::string_view utf8) {
    // No sequence gives more than two bytes for each of its own: the result is sized once and cut to fit.
    std::string out(utf8.size() * 2, '\0');
    std::size_t written = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto [point, length] = decode(utf8, at);
        at += length;
        if (point >= 0x10000) {
            put_unit(out, written, 0xD800 + ((point - 0x10000) >> 10));
            put_unit(out, written, 0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            put_unit(out, written, point);
        }
    }
    out.resize(written);
    return out;
}

}  // namespace calyvex::calendar_engine::writers::pst
