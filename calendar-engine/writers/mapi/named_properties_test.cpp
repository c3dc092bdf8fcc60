// Named properties: ids in first-use order, and the name-id streams both containers write.

#include "calendar-engine/writers/mapi/named_properties.h"

#include <gtest/gtest.h>

namespace calyvex::calendar_engine::writers::mapi {
namespace {

std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    }
    return value;
}

TEST(NamedProperties, ids_follow_first_use_and_the_streams_describe_each_one) {
    NamedPropertyRegistry registry;
    EXPECT_EQ(registry.id_for(named(psetid_appointment, 0x820D)), 0x8000);
    EXPECT_EQ(registry.id_for(named(psetid_common, 0x8503)), 0x8001);
    EXPECT_EQ(registry.id_for(named(ps_public_strings, "Keywords")), 0x8002);
    EXPECT_EQ(registry.id_for(named(psetid_appointment, 0x820D)), 0x8000) << "a second use keeps its id";
    EXPECT_EQ(registry.id_for(named(ps_mapi, 0x0037)), 0x8003);

    const NameIdStreams streams = name_id_streams(registry, 0x1F);
    // Only the sets beyond the two well-known ones go into the GUID stream, in first-use order.
    ASSERT_EQ(streams.guids.size(), 32u);
    EXPECT_EQ(streams.guids.substr(0, 16), std::string(reinterpret_cast<const char*>(psetid_appointment.data()), 16));
    EXPECT_EQ(static_cast<unsigned char>(streams.guids[0]), 0x02);
    EXPECT_EQ(static_cast<unsigned char>(streams.guids[1]), 0x20);
    EXPECT_EQ(static_cast<unsigned char>(streams.guids[2]), 0x06);

    ASSERT_EQ(streams.entries.size(), 32u);
    // (identifier, property index << 16 | guid index << 1 | kind)
    EXPECT_EQ(u32_at(streams.entries, 0), 0x820Du);
    EXPECT_EQ(u32_at(streams.entries, 4), (0u << 16) | (3u << 1));
    EXPECT_EQ(u32_at(streams.entries, 8), 0x8503u);
    EXPECT_EQ(u32_at(streams.entries, 12), (1u << 16) | (4u << 1));
    EXPECT_EQ(u32_at(streams.entries, 16), 0u) << "the name's offset in the string stream";
    EXPECT_EQ(u32_at(streams.entries, 20), (2u << 16) | (2u << 1) | 1u);
    EXPECT_EQ(u32_at(streams.entries, 28), (3u << 16) | (1u << 1));

    // The name: its byte length, UTF-16LE, padded to four bytes.
    ASSERT_EQ(streams.strings.size(), 4u + 16u);
    EXPECT_EQ(u32_at(streams.strings, 0), 16u);
    EXPECT_EQ(streams.strings.substr(4, 4), std::string("K\0e\0", 4));

    // Every entry lands in exactly one bucket.
    std::size_t bucketed = 0;
    for (const auto& bucket : streams.buckets) {
        bucketed += bucket.size();
    }
    EXPECT_EQ(streams.buckets.size(), 0x1Fu);
    EXPECT_EQ(bucketed, streams.entries.size());
    EXPECT_EQ(streams.buckets[(0x820D ^ (3 << 1)) % 0x1F].substr(0, 4), streams.entries.substr(0, 4));
}

}  // namespace
}  // namespace calyvex::calendar_engine::writers::mapi
