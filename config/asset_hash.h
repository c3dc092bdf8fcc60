#pragma once

// The hash of an asset key and the slot it leads to, shared by the generator that builds the index and the table
// that reads it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace calyvex::config {

// One displacement pair of the asset index.
struct AssetDisplacement {
    std::uint32_t d1 = 0;
    std::uint32_t d2 = 0;
};

// The two 64-bit halves of a SipHash 128-bit output, first half first.
struct SipHash128 {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
};

// SipHash-c-d with 128-bit output over `bytes`, keyed with (k0, k1). The asset index uses c = 1, d = 3; the round
// counts are parameters so that the published 2-4 test vectors can check the implementation.
SipHash128 siphash_128(std::string_view bytes, std::uint64_t k0, std::uint64_t k1, int compression_rounds,
                       int finalization_rounds);

// What the index takes from a key's hash: `g` picks the displacement pair, `f1` and `f2` feed the slot.
struct KeyHash {
    std::uint32_t g = 0;
    std::uint32_t f1 = 0;
    std::uint32_t f2 = 0;
};

// SipHash-1-3 (128-bit) of the key's bytes, keyed with k0 = 0 and k1 = `seed`.
KeyHash hash_asset_key(std::string_view key, std::uint64_t seed);

// The slot of a hashed key under the pair (d1, d2), before reduction to the number of rows; wraps modulo 2^32.
inline std::uint32_t displaced_slot(const KeyHash& hash, std::uint32_t d1, std::uint32_t d2) {
    return d2 + hash.f1 * d1 + hash.f2;
}

// The row position of `key` in a table of `row_count` rows, or `row_count` when the index is empty. The caller
// still compares the key stored at that position: a key that is not in the table lands on some other row.
std::size_t asset_slot(std::string_view key, std::uint64_t seed, std::span<const AssetDisplacement> displacements,
                       std::size_t row_count);

}  // namespace calyvex::config
