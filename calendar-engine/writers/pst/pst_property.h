// A property in the stored form of the LTP layer.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace calyvex::calendar_engine::writers::pst {

// One property as the LTP layer stores it: its 32-bit tag (id in the upper half, type in the lower) and its value
// bytes in stored form (little-endian numbers, UTF-16LE strings without terminator, binaries as they are).
struct PstProperty {
    std::uint32_t tag = 0;
    std::string value;
};

constexpr std::uint16_t property_type(std::uint32_t tag) {
    return static_cast<std::uint16_t>(tag & 0xFFFF);
}
constexpr std::uint16_t property_id(std::uint32_t tag) {
    return static_cast<std::uint16_t>(tag >> 16);
}

// The property types the layer knows the size of.
namespace types {
constexpr std::uint16_t int16 = 0x0002;
constexpr std::uint16_t int32 = 0x0003;
constexpr std::uint16_t floating32 = 0x0004;
constexpr std::uint16_t floating64 = 0x0005;
constexpr std::uint16_t currency = 0x0006;
constexpr std::uint16_t app_time = 0x0007;
constexpr std::uint16_t error = 0x000A;
constexpr std::uint16_t boolean = 0x000B;
constexpr std::uint16_t int64 = 0x0014;
constexpr std::uint16_t string = 0x001F;
constexpr std::uint16_t time = 0x0040;
constexpr std::uint16_t guid = 0x0048;
constexpr std::uint16_t binary = 0x0102;
}  // namespace types

// The size of a fixed-size type's value (1 for boolean, 2, 4 or 8), or 0 for a variable-size type (strings,
// binaries, GUIDs, multi-valued types), whose value a table row holds by reference.
std::size_t fixed_size(std::uint16_t type);

}  // namespace calyvex::calendar_engine::writers::pst

namespace calyvex::calendar_engine::writers::pst {

// UTF-8 text as the UTF-16LE of a string property; a byte that starts no valid sequence becomes U+FFFD.
std::string utf16le(std::string_view utf8);

}  // namespace calyvex::calendar_engine::writers::pst
