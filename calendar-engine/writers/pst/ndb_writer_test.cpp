// The node database: CRCs, blocks and data trees, subnode trees, the B-trees, the maps and the header, read back
// by the test-side reader, which checks every CRC, signature and order on the way.

#include "calendar-engine/writers/pst/ndb_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "calendar-engine/writers/pst/crc.h"
#include "calendar-engine/writers/pst/pst_test_reader.h"
#include "platform/byte_order.h"

namespace calyvex::calendar_engine::writers::pst {
namespace {

using platform::get_le;

// A deterministic byte pattern that no block boundary hides.
std::string pattern(std::size_t size, unsigned seed) {
    // With seed 1, byte 0 is 7 and byte 1 is 38; the i >> 13 term adds one every 8192 bytes, so
    // two stretches a multiple of 256 bytes apart still differ.
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        out[i] = static_cast<char>((i * 31 + seed * 7 + (i >> 13)) & 0xFF);
    }
    return out;
}

TEST(PstCrc, matches_the_published_check_values) {
    // The file's CRC starts at 0 and skips the final inversion; started at ~0 and inverted it is the common CRC-32
    // whose published check value for "123456789" is CBF43926.
    EXPECT_EQ(pst_crc("123456789", 0xFFFFFFFFu) ^ 0xFFFFFFFFu, 0xCBF43926u);
    // With the default start of 0 the same input gives this value, pinned so the writer's CRCs
    // stay stable.
    EXPECT_EQ(pst_crc("123456789"), 0x2DFD2D88u);
    // With no bytes to fold in, the result stays at the start of 0.
    EXPECT_EQ(pst_crc(""), 0u);
    // Passing one CRC as the start of the next continues it, so a CRC over data that arrives in
    // pieces equals the CRC over the whole.
    EXPECT_EQ(pst_crc("56789", pst_crc("1234")), pst_crc("123456789"));
}

TEST(NdbWriter, node_data_of_any_size_reads_back_through_its_data_tree) {
    struct Case {
        std::size_t size;
        bool internal;  // kept in a data tree rather than one block
        std::size_t leaves;
    };
    // Sizes sit on block edges: 0 and max_block_data still fit one block, one byte more needs two
    // leaves, 1021 full blocks fill one XBLOCK, and 5 bytes more make a 1022nd leaf and an XXBLOCK
    // over two XBLOCKs.
    const Case cases[] = {
        {0, false, 1},
        {1, false, 1},
        {max_block_data, false, 1},
        {max_block_data + 1, true, 2},
        {1021 * max_block_data, true, 1021},      // the most one XBLOCK holds
        {1021 * max_block_data + 5, true, 1022},  // an XXBLOCK over two XBLOCKs
    };
    MemorySink sink;
    NdbWriter writer(sink);
    Nid nid = make_nid(NidType::normal_message, 0x10000);
    std::vector<std::pair<Nid, const Case*>> written;
    for (const auto& c : cases) {
        const auto data = writer.write_data(pattern(c.size, static_cast<unsigned>(c.size)));
        ASSERT_TRUE(data.has_value()) << data.error();
        // The bit of value 2 in the returned id is set for a data tree and clear for a single
        // block.
        EXPECT_EQ((*data & 2) != 0, c.internal) << c.size;
        ASSERT_TRUE(writer.add_node(nid, {*data, 0}, nids::root_folder).has_value());
        written.emplace_back(nid, &c);
        nid += 32;
    }
    ASSERT_TRUE(writer.finish().has_value());

    test_reader::PstFile file(sink.bytes());
    for (const auto& [node_nid, c] : written) {
        const auto& node = file.nodes.at(node_nid);
        EXPECT_EQ(node.parent, nids::root_folder);
        const auto leaves = file.data_blocks(node.data);
        EXPECT_EQ(leaves.size(), c->leaves) << c->size;
        EXPECT_EQ(file.data(node.data), pattern(c->size, static_cast<unsigned>(c->size))) << c->size;
    }
    EXPECT_EQ(file.faults, std::vector<std::string>{});
    // The length the reader finds recorded in the file must equal what the sink holds, so nothing
    // lies past it.
    EXPECT_EQ(file.file_eof, sink.bytes().size());
}

TEST(NdbWriter, streamed_data_equals_data_written_at_once) {
    const std::string bytes = pattern(3 * max_block_data + 100, 3);
    MemorySink whole_sink, streamed_sink;
    NdbWriter whole(whole_sink), streamed(streamed_sink);
    const auto a = whole.write_data(bytes);
    DataStream stream(streamed);
    // Pieces of 777 bytes never line up with block edges, so DataStream must carry partial blocks
    // between appends to cut the same blocks.
    for (std::size_t at = 0; at < bytes.size(); at += 777) {
        ASSERT_TRUE(stream.append(std::string_view(bytes).substr(at, 777)).has_value());
    }
    const auto b = stream.finish();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    ASSERT_TRUE(whole.add_node(0x200004, {*a, 0}, 0) && streamed.add_node(0x200004, {*b, 0}, 0));
    ASSERT_TRUE(whole.finish() && streamed.finish());
    // The two files match byte for byte because output depends only on what is written and in
    // which order.
    EXPECT_EQ(whole_sink.bytes(), streamed_sink.bytes());
}

TEST(NdbWriter, many_nodes_give_deeper_b_trees_in_key_order) {
    MemorySink sink;
    NdbWriter writer(sink);
    // Added out of order; the node B-tree sorts them.
    std::vector<Nid> ids;
    for (std::uint32_t i = 0; i < 700; ++i) {
        // 389 shares no factor with 700, so i * 389 % 700 visits each of 0..699 once (i = 0, 1, 2
        // give 0, 389, 78): 700 distinct ids, out of order.
        ids.push_back(make_nid(NidType::normal_message, 0x10000 + (i * 389) % 700));
    }
    for (const Nid nid : ids) {
        const auto data = writer.write_block(pattern(40, nid));
        ASSERT_TRUE(data.has_value());
        ASSERT_TRUE(writer.add_node(nid, {*data, 0}, 0x80A2).has_value());
    }
    // An id added already is refused, whatever its parts.
    EXPECT_FALSE(writer.add_node(ids.front(), {4, 0}, 0).has_value());
    ASSERT_TRUE(writer.finish().has_value());
    // After finish() every write fails.
    EXPECT_FALSE(writer.write_block("late").has_value());

    test_reader::PstFile file(sink.bytes());
    EXPECT_EQ(file.faults, std::vector<std::string>{});
    EXPECT_EQ(file.nodes.size(), 700u);
    EXPECT_EQ(file.blocks.size(), 700u);
    EXPECT_GE(file.nbt_levels, 3);  // 700 nodes: 47 leaves, 3 pages above them, one root
    EXPECT_GE(file.bbt_levels, 2);
    for (const Nid nid : ids) {
        EXPECT_EQ(file.data(file.nodes.at(nid).data), pattern(40, nid));
    }
}

TEST(NdbWriter, the_block_tree_goes_to_the_file_as_blocks_come_so_finishing_a_large_file_adds_little) {
    MemorySink sink;
    NdbWriter writer(sink);
    constexpr std::size_t BLOCKS = 20000;
    for (std::size_t i = 0; i < BLOCKS; ++i) {
        ASSERT_TRUE(writer.write_block(pattern(24, static_cast<unsigned>(i))).has_value());
    }
    // Data id 4 is the first block, since block ids start at 4.
    ASSERT_TRUE(writer.add_node(0x200004, {4, 0}, 0).has_value());
    // Held back: at most one run of leaves, the levels above the leaves and the node tree, not a page per 20 blocks.
    EXPECT_LT(writer.estimated_finish_bytes(), 32u * 1024);
    const std::uint64_t before = writer.bytes_written();
    ASSERT_TRUE(writer.finish().has_value());
    // What finish() alone adds to the file stays under 32 KiB, checked against the real output as
    // well as the estimate.
    EXPECT_LT(sink.bytes().size() - before, 32u * 1024);

    test_reader::PstFile file(sink.bytes());
    EXPECT_EQ(file.faults, std::vector<std::string>{});
    EXPECT_EQ(file.blocks.size(), BLOCKS);
    EXPECT_GE(file.bbt_levels, 4);  // 1000 leaves, 50 and 3 pages above them, one root
    // Block ids start at 4 and step by 4, so the block written at i = 12345 has id 4 + 4 * 12345 =
    // 49384.
    EXPECT_EQ(file.data(4 + 4 * 12345), pattern(24, 12345));
}

TEST(NdbWriter, subnode_trees_hold_many_entries_in_order) {
    for (const std::size_t count : {std::size_t{3}, std::size_t{340}, std::size_t{1000}}) {
        MemorySink sink;
        NdbWriter writer(sink);
        std::vector<SubnodeEntry> entries;
        for (std::size_t i = 0; i < count; ++i) {
            const auto data = writer.write_block(pattern(10, static_cast<unsigned>(i)));
            ASSERT_TRUE(data.has_value());
            // Ids fall from count to 1, so write_subnodes must sort them before building the tree.
            entries.push_back({make_nid(NidType::attachment, static_cast<std::uint32_t>(count - i)), *data, 0});
        }
        const auto tree = writer.write_subnodes(entries);
        ASSERT_TRUE(tree.has_value());
        ASSERT_TRUE(writer.add_node(0x200004, {entries[0].data, *tree}, 0).has_value());
        ASSERT_TRUE(writer.finish().has_value());

        test_reader::PstFile file(sink.bytes());
        const auto read = file.subnodes(file.nodes.at(0x200004).subnodes);
        EXPECT_EQ(read.size(), count);
        for (const auto& entry : entries) {
            EXPECT_EQ(read.at(entry.nid).data, entry.data);
        }
        EXPECT_EQ(file.faults, std::vector<std::string>{}) << count;
    }
    MemorySink sink;
    NdbWriter writer(sink);
    // A repeated subnode id fails the whole tree.
    EXPECT_FALSE(writer.write_subnodes({{0x25, 4, 0}, {0x25, 8, 0}}).has_value());
    // No entries give id 0, the value a node with no subnodes carries.
    EXPECT_EQ(*writer.write_subnodes({}), 0u);
}

TEST(NdbWriter, blocks_avoid_the_map_pages_and_the_maps_mark_every_block) {
    MemorySink sink;
    NdbWriter writer(sink);
    // About 2.5 MB: past the first page map's eight ranges, so a second page map is placed too.
    for (Nid nid = 0x200004; nid < 0x200004 + 32 * 300; nid += 32) {
        const auto data = writer.write_data(pattern(8000, nid));
        ASSERT_TRUE(data.has_value());
        ASSERT_TRUE(writer.add_node(nid, {*data, 0}, 0).has_value());
    }
    ASSERT_TRUE(writer.finish().has_value());
    const std::string& bytes = sink.bytes();
    test_reader::PstFile file(bytes);
    EXPECT_EQ(file.faults, std::vector<std::string>{});

    // Each map covers 496 bytes of bits, 8 bits a byte, 64 file bytes a bit: 253,952 bytes.
    constexpr std::uint64_t MAP_RANGE = 496 * 8 * 64;
    const std::uint64_t last_map = get_le(bytes, 192, 8);
    // A last map past the eighth range means at least nine maps, so a second group of eight has
    // begun.
    EXPECT_GT(last_map, 0x4400 + 8 * MAP_RANGE);
    std::uint64_t free_bytes = 0;
    for (std::uint64_t map = 0x4400; map <= last_map; map += MAP_RANGE) {
        const std::uint64_t index = (map - 0x4400) / MAP_RANGE;
        const std::string page = bytes.substr(map, 512);
        EXPECT_EQ(static_cast<unsigned char>(page[496]), 0x84);
        EXPECT_EQ(get_le(page, 500, 4), pst_crc(std::string_view(page).substr(0, 496)));
        // At maps 0, 8, 16 and so on, the next 512 bytes are a page of all-0xFF bits with its own
        // type byte, 0x83.
        if (index % 8 == 0) {
            EXPECT_EQ(static_cast<unsigned char>(bytes[map + 512 + 496]), 0x83);
            EXPECT_EQ(bytes.substr(map + 512, 496), std::string(496, '\xFF'));
        }
        for (const char c : page.substr(0, 496)) {
            // Each clear bit counts 64 free bytes; the total must match the header's value at
            // offset 200.
            free_bytes += 64 * (8 - std::popcount(static_cast<unsigned char>(c)));
        }
    }
    EXPECT_EQ(get_le(bytes, 200, 8), free_bytes);
    const auto allocated = [&](std::uint64_t offset) {
        // For offset 0x4400 + MAP_RANGE + 128: the second map, bit 2, byte 0, mask 0x20.
        const std::uint64_t relative = offset - 0x4400;
        const std::uint64_t map = 0x4400 + relative / MAP_RANGE * MAP_RANGE;
        const std::uint64_t bit = (relative % MAP_RANGE) / 64;
        return (static_cast<unsigned char>(bytes[map + bit / 8]) & (0x80 >> (bit % 8))) != 0;
    };
    for (const auto& [bid, place] : file.blocks) {
        const auto [offset, size] = place;
        // A block spans its size plus 16 bytes, rounded up to 64: 24 bytes of data take 40, so one
        // 64-byte unit.
        const std::uint64_t end = offset + (size + 16 + 63) / 64 * 64;
        for (std::uint64_t map = 0x4400; map <= last_map; map += MAP_RANGE) {
            // A map that starts a group of eight reserves 1024 bytes with the page after it, any
            // other 512; no block may overlap either.
            const std::uint64_t reserved = (map - 0x4400) / MAP_RANGE % 8 == 0 ? 1024 : 512;
            EXPECT_FALSE(offset < map + reserved && end > map) << "block " << bid << " over a map page";
        }
        for (std::uint64_t unit = offset; unit < end; unit += 64) {
            EXPECT_TRUE(allocated(unit)) << "block " << bid;
        }
    }
}

TEST(NdbWriter, estimates_cover_what_the_data_adds) {
    for (const std::size_t size : {std::size_t{100}, max_block_data, std::size_t{50000}}) {
        MemorySink sink;
        NdbWriter writer(sink);
        const std::uint64_t before = writer.bytes_written();
        ASSERT_TRUE(writer.write_data(pattern(size, 1)).has_value());
        const std::uint64_t grown = writer.bytes_written() - before;
        const std::uint64_t estimate = NdbWriter::estimated_bytes_for_data(size);
        // The data estimate may not fall below the real growth and may exceed it by at most 512
        // bytes.
        EXPECT_GE(estimate, grown) << size;
        EXPECT_LE(estimate, grown + 512) << size;
        const std::uint64_t before_finish = writer.bytes_written();
        const std::uint64_t finish_estimate = writer.estimated_finish_bytes();
        ASSERT_TRUE(writer.finish().has_value());
        // The finish estimate may fall short of what finish() adds by up to 512 bytes.
        EXPECT_GE(finish_estimate + 512, sink.bytes().size() - before_finish) << size;
    }
}

}  // namespace
}  // namespace calyvex::calendar_engine::writers::pst
