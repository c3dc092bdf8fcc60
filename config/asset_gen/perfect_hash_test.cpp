/*
 * Checks that build_perfect_hash places every key at a slot that asset_slot finds again and that
 * it uses one pair per five keys. Also checks that the build is repeatable, that empty input gives
 * an empty index, and that table_source escapes key bytes.
 */
#include "config/asset_gen/perfect_hash.h"

#include <gtest/gtest.h>

#include <set>

#include "config/asset_gen/table_source.h"

namespace calyvex::config::asset_gen {
namespace {

// Distinct keys, so every count can be placed.
std::vector<std::string> numbered_keys(std::size_t count) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < count; ++i)
        keys.push_back("/icon/file-" + std::to_string(i) + ".svg");
    return keys;
}

TEST(PerfectHash, places_every_key_at_its_own_slot_with_one_pair_per_five_keys) {
    // 5 and 6 straddle the rounding: 5 keys take one pair and 6 take two.
    for (std::size_t count : {1u, 2u, 5u, 6u, 37u, 500u}) {
        std::vector<std::string> keys = numbered_keys(count);
        PerfectHash index = build_perfect_hash(keys);
        EXPECT_EQ(index.displacements.size(), (count + 4) / 5) << count;
        ASSERT_EQ(index.slot_order.size(), count);
        // A set as large as the count means slot_order is a permutation with no key placed twice.
        std::set<std::size_t> seen(index.slot_order.begin(), index.slot_order.end());
        EXPECT_EQ(seen.size(), count) << "a key was placed twice";
        for (std::size_t slot = 0; slot < count; ++slot)
            EXPECT_EQ(asset_slot(keys[index.slot_order[slot]], index.seed, index.displacements, count), slot)
                << keys[index.slot_order[slot]];
    }
}

TEST(PerfectHash, is_the_same_for_the_same_keys_and_empty_for_none) {
    std::vector<std::string> keys = numbered_keys(40);
    PerfectHash a = build_perfect_hash(keys), b = build_perfect_hash(keys);
    EXPECT_EQ(a.seed, b.seed);
    EXPECT_EQ(a.slot_order, b.slot_order);
    PerfectHash empty = build_perfect_hash({});
    EXPECT_TRUE(empty.displacements.empty());
    EXPECT_TRUE(empty.slot_order.empty());
    // With no rows, asset_slot returns the row count 0 as its not-found position.
    EXPECT_EQ(asset_slot("/index.html", empty.seed, empty.displacements, 0), 0u);
}

TEST(TableSource, escapes_keys_so_that_no_byte_changes_meaning) {
    PerfectHash index = build_perfect_hash({"/a\"b\\c\n1.txt"});
    std::string source = table_source("T", {{"/a\"b\\c\n1.txt", {1, 2}}}, index, {});
    // The quote, backslash and newline become \042, \134 and \012, and the 1 after \012 stays a
    // separate character.
    EXPECT_NE(source.find(R"("/a\042b\134c\0121.txt")"), std::string::npos) << source;
    EXPECT_NE(source.find("extern const AssetTableData T;"), std::string::npos);
}

}  // namespace
}  // namespace calyvex::config::asset_gen
