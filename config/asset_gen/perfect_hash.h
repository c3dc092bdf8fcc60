#pragma once

// The asset generator's index: a perfect hash over the table's keys, so that a lookup reads one slot.

#include <cstdint>
#include <string>
#include <vector>

#include "config/asset_hash.h"

namespace calyvex::config::asset_gen {

// A hash-and-displace index over a set of keys: `slot_order[i]` is the position, in the input, of the key whose
// slot is i.
struct PerfectHash {
    std::uint64_t seed = 0;
    std::vector<AssetDisplacement> displacements;
    std::vector<std::size_t> slot_order;
};

// One displacement pair per this many keys, rounded up.
inline constexpr std::size_t KEYS_PER_DISPLACEMENT = 5;

// Builds the index over `keys` (distinct). Deterministic: the same keys always give the same index. An empty key
// list gives an empty index.
PerfectHash build_perfect_hash(const std::vector<std::string>& keys);

}  // namespace calyvex::config::asset_gen
