#pragma once

// Little-endian numbers in byte strings, as the personal-folders file and the message formats store them.

#include <cstdint>
#include <string>
#include <string_view>

namespace calyvex::platform {

// Appends `bytes` (at most 8) in one step: the writers put millions of small numbers, and a push per byte checks the
// room each time.
inline void put_le(std::string& out, std::uint64_t value, int bytes) {
    char staged[8];
    for (int i = 0; i < bytes; ++i) {
        staged[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    out.append(staged, static_cast<std::size_t>(bytes));
}
inline void put_u8(std::string& out, std::uint8_t value) {
    put_le(out, value, 1);
}
inline void put_u16(std::string& out, std::uint16_t value) {
    put_le(out, value, 2);
}
inline void put_u32(std::string& out, std::uint32_t value) {
    put_le(out, value, 4);
}
inline void put_u64(std::string& out, std::uint64_t value) {
    put_le(out, value, 8);
}

// The `bytes` lowest bytes of `value`, lowest first, as a string of their own.
inline std::string le_bytes(std::uint64_t value, int bytes) {
    std::string out;
    put_le(out, value, bytes);
    return out;
}

// Writes over bytes already in place.
inline void set_le(std::string& out, std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

inline std::uint64_t get_le(std::string_view in, std::size_t at, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    }
    return value;
}

}  // namespace calyvex::platform
