// The property types the message writers write.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace calyvex::calendar_engine::writers::mapi {

// The property types this engine writes, with their codes in the published message formats.
enum class PropertyType : std::uint16_t {
    int32 = 0x0003,
    floating64 = 0x0005,
    boolean = 0x000B,
    object = 0x000D,  // an attachment's embedded message: no value of its own, each container stores the message
    int64 = 0x0014,
    string = 0x001F,  // UTF-16LE, the only string type written: Unicode throughout
    time = 0x0040,    // FILETIME: 100 ns intervals since 1601-01-01 UTC
    guid = 0x0048,
    binary = 0x0102,
    multiple_string = 0x101F,  // several strings, in the layout multiple_string_value describes
};

// True for the types whose value is a byte run of its own (strings, binaries, GUIDs), false for those that fit in
// eight bytes and sit inside a property entry.
bool is_variable_length(PropertyType type);

// One property as both containers lay it out: its 16-bit id (a tag's upper half; named properties already mapped
// to 0x8000 and above by a NamedPropertyRegistry), its type, and its value bytes in the stored form: little-endian
// integers (4 bytes for int32, 8 for int64, time and floating64, 2 for boolean), UTF-16LE without a terminator for
// strings, the bytes themselves for binaries, 16 bytes for a GUID.
struct Property {
    std::uint16_t id = 0;
    PropertyType type = PropertyType::int32;
    std::string value;

    // The 32-bit tag: id in the upper half, type in the lower.
    std::uint32_t tag() const { return (static_cast<std::uint32_t>(id) << 16) | static_cast<std::uint16_t>(type); }
};

using PropertyList = std::vector<Property>;

// Value encoders, in the stored form above.
std::string int32_value(std::int32_t value);
std::string int64_value(std::int64_t value);
std::string boolean_value(bool value);
std::string floating64_value(double value);
// Several UTF-8 texts as one multi-valued string: a 4-byte count, one 4-byte offset per value from the start of the
// bytes, then each value's UTF-16LE without a terminator. The personal-folders file stores exactly this; the MSG
// writer splits it into a stream per value (multiple_string_parts).
std::string multiple_string_value(const std::vector<std::string>& utf8);
// The UTF-16LE values of a multi-valued string in the layout above; empty when the bytes do not hold that layout.
std::vector<std::string> multiple_string_parts(std::string_view value);
// A Unix time in seconds as a FILETIME.
std::string time_value(std::int64_t unix_seconds);
std::int64_t unix_to_filetime(std::int64_t unix_seconds);
// UTF-8 text as UTF-16LE; the text is valid UTF-8 (the item model guarantees it), anything else becomes U+FFFD.
std::string string_value(std::string_view utf8);

// Builders for the common cases.
Property int32_property(std::uint16_t id, std::int32_t value);
Property boolean_property(std::uint16_t id, bool value);
Property time_property(std::uint16_t id, std::int64_t unix_seconds);
Property string_property(std::uint16_t id, std::string_view utf8);
Property binary_property(std::uint16_t id, std::string bytes);
Property multiple_string_property(std::uint16_t id, const std::vector<std::string>& utf8);

}  // namespace calyvex::calendar_engine::writers::mapi
