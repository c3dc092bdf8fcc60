/*
 * Implements keyed SipHash with 128-bit output and the asset index's use of it. siphash_128 runs
 * the four-word SipState over the input in 8-byte little-endian words. hash_asset_key splits the
 * result into g, f1 and f2. asset_slot uses g to pick a displacement pair and that pair with f1
 * and f2 to pick a row, as the generator does.
 */
#include "config/asset_hash.h"

#include <bit>
#include <cstring>

namespace calyvex::config {
namespace {

struct SipState {
    std::uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }
    void rounds(int count) {
        for (int i = 0; i < count; ++i)
            round();
    }
    // Each word is mixed into v3 before the rounds and into v0 after them.
    void absorb(std::uint64_t word, int count) {
        v3 ^= word;
        rounds(count);
        v0 ^= word;
    }
};

// Reads `length` bytes as a little-endian integer, first byte lowest; a length of 0 gives 0.
std::uint64_t load_le(const unsigned char* bytes, std::size_t length) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < length; ++i)
        word |= std::uint64_t{bytes[i]} << (8 * i);
    return word;
}

}  // namespace

SipHash128 siphash_128(std::string_view bytes, std::uint64_t k0, std::uint64_t k1, int compression_rounds,
                       int finalization_rounds) {
    SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
               k1 ^ 0x7465646279746573ULL};
    s.v1 ^= 0xee;  // marks the 128-bit output variant
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // Example: 11 bytes give full = 8, so one full word is absorbed and 3 bytes remain for the
    // tail.
    std::size_t full = bytes.size() / 8 * 8;
    for (std::size_t at = 0; at < full; at += 8)
        s.absorb(load_le(data + at, 8), compression_rounds);
    // The tail word holds the 0 to 7 leftover bytes low and the length modulo 256 in its top byte,
    // so inputs that differ only by trailing zero bytes still differ. An input whose length is a
    // multiple of 8 still absorbs this word.
    std::uint64_t last = load_le(data + full, bytes.size() - full) | (std::uint64_t{bytes.size() & 0xff} << 56);
    s.absorb(last, compression_rounds);

    s.v2 ^= 0xee;
    s.rounds(finalization_rounds);
    // Each half is the xor of all four state words, taken after its own run of finalization
    // rounds. The 0xdd on v1 separates the second run from the first.
    SipHash128 out;
    out.first = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
    s.v1 ^= 0xdd;
    s.rounds(finalization_rounds);
    out.second = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
    return out;
}

KeyHash hash_asset_key(std::string_view key, std::uint64_t seed) {
    SipHash128 h = siphash_128(key, 0, seed, 1, 3);
    // The high 32 bits of `second` are not used.
    return KeyHash{static_cast<std::uint32_t>(h.first >> 32), static_cast<std::uint32_t>(h.first),
                   static_cast<std::uint32_t>(h.second)};
}

std::size_t asset_slot(std::string_view key, std::uint64_t seed, std::span<const AssetDisplacement> displacements,
                       std::size_t row_count) {
    // An empty index or table returns row_count, a position past the end that callers treat as not
    // found.
    if (displacements.empty() || row_count == 0)
        return row_count;
    KeyHash hash = hash_asset_key(key, seed);
    // Example: with 3 pairs and g = 7, pair 1 is used.
    const AssetDisplacement& pair = displacements[hash.g % displacements.size()];
    return displaced_slot(hash, pair.d1, pair.d2) % row_count;
}

}  // namespace calyvex::config
