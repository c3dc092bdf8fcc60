/*
 * Turns property values into the byte forms the message containers store. Integers and FILETIMEs
 * become little-endian bytes, UTF-8 text becomes UTF-16LE, and a list of texts becomes one
 * multi-valued string with a count and an offset table. multiple_string_parts reads that layout
 * back. string_value decodes one code point at a time with next_code_point and writes 16-bit units
 * with put_unit into a buffer sized up front. The builders pair an id and type with the matching
 * encoder.
 */
#include "calendar-engine/writers/mapi/property_types.h"

#include <bit>
#include <cstring>

#include "platform/byte_order.h"

namespace calyvex::calendar_engine::writers::mapi {
namespace {

// Writes one code unit at `at` of a string already sized for the result, and moves past it.
void put_unit(std::string& out, std::size_t& at, std::uint16_t unit) {
    // The low byte goes first, so 0x00E9 becomes E9 00; `at` must leave room for both bytes.
    out[at++] = static_cast<char>(unit & 0xFF);
    out[at++] = static_cast<char>(unit >> 8);
}

// Decodes one UTF-8 sequence at `i`, advancing it; U+FFFD for anything malformed.
char32_t next_code_point(std::string_view text, std::size_t& i) {
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    unsigned char lead = byte(i);
    // The sequence length is read from the lead byte's high bits, so 0xC3 (110xxxxx) gives 2. A
    // stray continuation byte or a lead of 0xF8 and above gives 0.
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 0;
    // A sequence cut off by the end of the text skips only its lead byte, so each byte after it is
    // decoded on its own pass.
    if (length == 0 || i + length > text.size()) {
        ++i;
        return 0xFFFD;
    }
    // This keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    i += length;
    // A surrogate or an out-of-range value still consumes its whole sequence before becoming
    // U+FFFD.
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0xFFFD;
    }
    return code;
}

}  // namespace

bool is_variable_length(PropertyType type) {
    return type == PropertyType::string || type == PropertyType::binary || type == PropertyType::guid ||
           type == PropertyType::multiple_string;
}

std::string int32_value(std::int32_t value) {
    return platform::le_bytes(static_cast<std::uint32_t>(value), 4);
}

std::string int64_value(std::int64_t value) {
    return platform::le_bytes(static_cast<std::uint64_t>(value), 8);
}

std::string boolean_value(bool value) {
    // Booleans take two bytes, 01 00 or 00 00.
    return platform::le_bytes(value ? 1u : 0u, 2);
}

std::string floating64_value(double value) {
    return platform::le_bytes(std::bit_cast<std::uint64_t>(value), 8);
}

// Unix second 0 gives 116444736000000000.
std::int64_t unix_to_filetime(std::int64_t unix_seconds) {
    // 11 644 473 600 seconds lie between 1601-01-01 and 1970-01-01.
    return (unix_seconds + 11644473600LL) * 10000000LL;
}

std::string time_value(std::int64_t unix_seconds) {
    return int64_value(unix_to_filetime(unix_seconds));
}

std::string string_value(std::string_view utf8) {
    // No sequence gives more than two bytes for each of its own: the result is sized once and cut to fit.
    std::string out(utf8.size() * 2, '\0');
    std::size_t written = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t code = next_code_point(utf8, i);
        // Code points above the BMP become a surrogate pair, so U+1F600 minus 0x10000 is 0xF600,
        // giving D83D then DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            put_unit(out, written, static_cast<std::uint16_t>(0xD800 + (code >> 10)));
            put_unit(out, written, static_cast<std::uint16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            put_unit(out, written, static_cast<std::uint16_t>(code));
        }
    }
    out.resize(written);
    return out;
}

std::string multiple_string_value(const std::vector<std::string>& utf8) {
    std::string texts;
    std::string out = int32_value(static_cast<std::int32_t>(utf8.size()));
    // Offsets count from the start of the whole value, past the count and the table. With two
    // values the first starts at 12.
    const std::size_t head = 4 + 4 * utf8.size();
    for (const auto& value : utf8) {
        out += int32_value(static_cast<std::int32_t>(head + texts.size()));
        texts += string_value(value);
    }
    return out + texts;
}

std::vector<std::string> multiple_string_parts(std::string_view value) {
    auto u32 = [&](std::size_t at) { return static_cast<std::uint32_t>(platform::get_le(value, at, 4)); };
    if (value.size() < 4) {
        return {};
    }
    const std::uint32_t count = u32(0);
    // The count is refused if its offset table cannot fit in the bytes that follow.
    if (count > (value.size() - 4) / 4) {
        return {};
    }
    std::vector<std::string> parts;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t from = u32(4 + 4 * i);
        // Each value ends where the next begins; the last one runs to the end of the bytes.
        const std::size_t to = i + 1 < count ? u32(8 + 4 * i) : value.size();
        // An offset inside the table or a decreasing offset rejects the whole value, so no partial
        // list is returned.
        if (from < 4 + 4 * count || from > to || to > value.size()) {
            return {};
        }
        parts.emplace_back(value.substr(from, to - from));
    }
    return parts;
}

Property int32_property(std::uint16_t id, std::int32_t value) {
    return {id, PropertyType::int32, int32_value(value)};
}

Property boolean_property(std::uint16_t id, bool value) {
    return {id, PropertyType::boolean, boolean_value(value)};
}

Property time_property(std::uint16_t id, std::int64_t unix_seconds) {
    return {id, PropertyType::time, time_value(unix_seconds)};
}

Property string_property(std::uint16_t id, std::string_view utf8) {
    return {id, PropertyType::string, string_value(utf8)};
}

Property binary_property(std::uint16_t id, std::string bytes) {
    return {id, PropertyType::binary, std::move(bytes)};
}

Property multiple_string_property(std::uint16_t id, const std::vector<std::string>& utf8) {
    return {id, PropertyType::multiple_string, multiple_string_value(utf8)};
}

}  // namespace calyvex::calendar_engine::writers::mapi
