#include "calendar-engine/writers/pst_parts.h"

#include <limits>

namespace calyvex::calendar_engine::writers {

std::optional<std::uint64_t> pst_part_limit(bool split_requested, std::optional<std::int64_t> max_size_mb) {
    if (!split_requested || !max_size_mb || *max_size_mb <= 0) {
        return std::nullopt;
    }
    constexpr std::uint64_t mb = 1u << 20;
    const auto size = static_cast<std::uint64_t>(*max_size_mb);
    // A size too large to count in bytes is no limit at all.
    if (size > std::numeric_limits<std::uint64_t>::max() / mb) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return size * mb;
}

std::string pst_part_name(const std::string& base, int part) {
    return part <= 1 ? base + ".pst" : base + "_" + std::to_string(part) + ".pst";
}

}  // namespace calyvex::calendar_engine::writers
