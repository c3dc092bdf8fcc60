// Where a split PST output ends one part and how its parts are named.

#include "calendar-engine/writers/pst_parts.h"

#include <gtest/gtest.h>

namespace calyvex::calendar_engine::writers {
namespace {

TEST(PstParts, a_split_needs_both_the_switch_and_a_size_above_zero) {
    struct Case {
        bool split;
        std::optional<std::int64_t> size_mb;
        std::optional<std::uint64_t> limit;
    };
    const Case cases[] = {
        {true, 1, 1048576u},           {true, 50, 50u * 1048576u},
        {false, 50, std::nullopt},     {true, std::nullopt, std::nullopt},
        {true, 0, std::nullopt},       {true, -5, std::nullopt},
        {true, INT64_MAX, UINT64_MAX},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pst_part_limit(c.split, c.size_mb), c.limit)
            << c.split << " " << (c.size_mb ? std::to_string(*c.size_mb) : "unset");
    }
}

TEST(PstParts, parts_after_the_first_carry_their_number) {
    EXPECT_EQ(pst_part_name("team", 1), "team.pst");
    EXPECT_EQ(pst_part_name("team", 2), "team_2.pst");
    EXPECT_EQ(pst_part_name("team (2)", 12), "team (2)_12.pst");
}

// The items of one run, each with the bytes it adds, cut into parts by the rule; answers the item counts per part.
std::vector<int> cut(std::optional<std::uint64_t> limit, std::uint64_t empty_file,
                     const std::vector<std::uint64_t>& items) {
    const PartBoundary boundary(limit);
    std::vector<int> parts{0};
    std::uint64_t size = empty_file;
    for (std::uint64_t item : items) {
        if (boundary.starts_new_part(static_cast<std::size_t>(parts.back()), size + item)) {
            parts.push_back(0);
            size = empty_file;
        }
        size += item;
        ++parts.back();
    }
    return parts;
}

TEST(PstParts, a_part_ends_before_the_item_that_would_carry_it_past_the_limit) {
    // Exactly at the limit still fits; one byte more starts the next part.
    EXPECT_EQ(cut(100, 10, {30, 30, 30, 30}), (std::vector<int>{3, 1}));
    EXPECT_EQ(cut(100, 10, {30, 30, 31, 30}), (std::vector<int>{2, 2}));
    // An item larger than the limit gets a part of its own, and never an empty part before it.
    EXPECT_EQ(cut(100, 10, {500, 20, 500, 500}), (std::vector<int>{1, 1, 1, 1}));
    // Without a limit everything goes into one file.
    EXPECT_EQ(cut(std::nullopt, 10, {500, 500, 500}), (std::vector<int>{3}));
}

}  // namespace
}  // namespace calyvex::calendar_engine::writers
