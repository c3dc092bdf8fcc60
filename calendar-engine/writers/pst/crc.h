// The CRC of the personal-folders file.

#pragma once

#include <cstdint>
#include <string_view>

namespace calyvex::calendar_engine::writers::pst {

// The file's CRC: the reflected CRC-32 polynomial 0xEDB88320 started at `seed` (0 for a fresh sum) with no final
// inversion, as the header, the pages and the blocks carry it.
std::uint32_t pst_crc(std::string_view bytes, std::uint32_t seed = 0);

}  // namespace calyvex::calendar_engine::writers::pst
