/*
 * Builds a hash-and-displace index that sends each of n distinct keys to its own slot in 0..n-1.
 * build_perfect_hash draws seeds from a fixed sequence and passes each one to try_seed. try_seed
 * hashes every key, groups the keys into buckets by g, and for each bucket searches for a pair
 * (d1, d2) whose displaced slots are all free and distinct. The first seed under which every
 * bucket fits wins, and slot_order maps each slot back to its key's input position.
 */
#include "config/asset_gen/perfect_hash.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <stdexcept>

namespace calyvex::config::asset_gen {
namespace {

// Seeds come from a fixed sequence so that a rebuild of the same interface gives byte-identical sources.
std::uint64_t next_seed(std::uint64_t& state) {
    state += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::optional<PerfectHash> try_seed(const std::vector<std::string>& keys, std::uint64_t seed) {
    std::size_t n = keys.size();
    // Example: 12 keys give (12 + 4) / 5 = 3 buckets, so a bucket holds about four keys.
    std::size_t pair_count = (n + KEYS_PER_DISPLACEMENT - 1) / KEYS_PER_DISPLACEMENT;
    std::vector<KeyHash> hashes;
    hashes.reserve(n);
    for (const std::string& key : keys)
        hashes.push_back(hash_asset_key(key, seed));

    std::vector<std::vector<std::size_t>> buckets(pair_count);
    for (std::size_t i = 0; i < n; ++i)
        buckets[hashes[i].g % pair_count].push_back(i);
    std::vector<std::size_t> bucket_order(pair_count);
    std::iota(bucket_order.begin(), bucket_order.end(), 0);
    // The biggest buckets are placed while the table is emptiest.
    std::stable_sort(bucket_order.begin(), bucket_order.end(),
                     [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

    PerfectHash result;
    result.seed = seed;
    result.displacements.resize(pair_count);
    constexpr std::size_t FREE = static_cast<std::size_t>(-1);
    std::vector<std::size_t> owner(n, FREE);
    std::vector<std::size_t> tried(n, 0);  // slot -> attempt that last claimed it, to spot clashes in a bucket
    // attempt is incremented before its first use, so the zeroed tried entries never match. Marks
    // left by a rejected attempt are ignored by the next attempt.
    std::size_t attempt = 0;
    for (std::size_t b : bucket_order) {
        const std::vector<std::size_t>& bucket = buckets[b];
        if (bucket.empty())
            continue;
        bool placed = false;
        // Up to n * n pairs are tried per bucket. With d1 = 0 the slot is d2 + f2, so the first
        // row of pairs only shifts the bucket.
        for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
            for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
                ++attempt;
                bool fits = true;
                for (std::size_t k : bucket) {
                    std::size_t slot = displaced_slot(hashes[k], d1, d2) % n;
                    // A slot taken by an earlier bucket, or already picked by another key of this
                    // bucket in the same attempt, rejects the pair. Duplicate keys hash
                    // identically, so their bucket is rejected under every seed and the build
                    // throws.
                    if (owner[slot] != FREE || tried[slot] == attempt) {
                        fits = false;
                        break;
                    }
                    tried[slot] = attempt;
                }
                if (!fits)
                    continue;
                // Slots are claimed only after the whole bucket fits, so a rejected pair leaves
                // owner untouched.
                for (std::size_t k : bucket)
                    owner[displaced_slot(hashes[k], d1, d2) % n] = k;
                result.displacements[b] = AssetDisplacement{d1, d2};
                placed = true;
            }
        }
        if (!placed)
            return std::nullopt;
    }
    // n keys fill n slots without a clash, so no FREE entry is left and owner is a permutation of
    // 0..n-1.
    result.slot_order = owner;
    return result;
}

}  // namespace

PerfectHash build_perfect_hash(const std::vector<std::string>& keys) {
    if (keys.empty())
        return PerfectHash{};
    // The start state is fixed, so the seed sequence, and with it the chosen index, depends only
    // on the keys. After 1000 failing seeds the build throws.
    std::uint64_t state = 0x43616c7976657831ULL;
    for (int round = 0; round < 1000; ++round) {
        if (std::optional<PerfectHash> index = try_seed(keys, next_seed(state)))
            return *index;
    }
    throw std::runtime_error("no perfect hash found for the asset keys");
}

}  // namespace calyvex::config::asset_gen
