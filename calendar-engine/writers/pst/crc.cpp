/*
 * Computes the file's CRC one byte at a time, using a 256-entry table built at compile time from
 * the reflected polynomial.
 */
#include "calendar-engine/writers/pst/crc.h"

#include <array>

namespace calyvex::calendar_engine::writers::pst {
namespace {

constexpr std::array<std::uint32_t, 256> make_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        }
        table[i] = value;
    }
    return table;
}

constexpr auto CRC_TABLE = make_table();

}  // namespace

std::uint32_t pst_crc(std::string_view bytes, std::uint32_t seed) {
    std::uint32_t crc = seed;
    for (const char c : bytes) {
        // With no final inversion, the result can be passed back as the seed to continue over more
        // bytes: pst_crc(b, pst_crc(a)) equals the sum of a followed by b.
        crc = CRC_TABLE[(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^ (crc >> 8);
    }
    return crc;
}

}  // namespace calyvex::calendar_engine::writers::pst
