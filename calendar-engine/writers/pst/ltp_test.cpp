// The LTP layer: heap pages, BTHs, property contexts and table contexts, written to a file and read back by the
// test-side reader.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "calendar-engine/writers/pst/bth.h"
#include "calendar-engine/writers/pst/heap_on_node.h"
#include "calendar-engine/writers/pst/property_context.h"
#include "calendar-engine/writers/pst/pst_test_reader.h"
#include "calendar-engine/writers/pst/table_context.h"
#include "platform/byte_order.h"

namespace calyvex::calendar_engine::writers::pst {
namespace {

using platform::get_le;
using platform::put_le;

// Every test writes its one node under this id, so the reader can find it again.
constexpr Nid NODE_NID = make_nid(NidType::normal_message, 0x10000);

// Returns little-endian bytes of the given width; for example, le(5, 2) is 0x05 0x00.
std::string le(std::uint64_t value, int bytes) {
    std::string out;
    put_le(out, value, bytes);
    return out;
}

// Writes the node, finishes the file and reads it back.
test_reader::PstFile written(MemorySink& sink, NdbWriter& writer, const NodeParts& parts) {
    // EXPECT is used rather than ASSERT because gtest's ASSERT needs a void function. A failure
    // here still fails the test.
    EXPECT_TRUE(writer.add_node(NODE_NID, parts, 0).has_value());
    EXPECT_TRUE(writer.finish().has_value());
    return test_reader::PstFile(sink.bytes());
}

TEST(HeapOnNode, allocations_fill_pages_that_end_in_their_page_maps_and_leave_memory_as_they_fill) {
    MemorySink sink;
    NdbWriter writer(sink);
    HeapBuilder heap(writer, HeapClient::property_context);
    std::vector<std::pair<Hid, std::string>> items;
    for (unsigned i = 0; i < 40; ++i) {
        // Odd allocations are 3000 bytes and even ones 1 byte, so the large ones rarely share a
        // page and the 40 allocations spread over many pages.
        const std::string bytes(i % 2 ? 3000 : 1, static_cast<char>('a' + i % 26));
        const auto hid = heap.allocate(bytes);
        ASSERT_TRUE(hid.has_value());
        items.emplace_back(*hid, bytes);
    }
    heap.set_root(items.front().first);
    // One byte over max_allocation is refused, and exactly max_allocation is accepted.
    EXPECT_FALSE(heap.allocate(std::string(HeapBuilder::max_allocation + 1, 'x')).has_value());
    EXPECT_TRUE(heap.allocate(std::string(HeapBuilder::max_allocation, 'x')).has_value());
    // Only the first page, which its user may still fill in, and the page being filled are held.
    ASSERT_GE(heap.page_count(), 10u);
    // Although the heap now has at least ten pages, only page 0 and the newest page are held, so
    // memory stays within two blocks.
    EXPECT_LE(heap.held_bytes(), 2 * max_block_data);
    // Page 0 is still held, so its one-byte allocation can be replaced by another single byte.
    EXPECT_TRUE(heap.overwrite(items.front().first, "z").has_value());
    EXPECT_FALSE(heap.overwrite(items[5].first, items[5].second).has_value()) << "a page already in the file";
    items.front().second = "z";
    const auto data = heap.write();
    ASSERT_TRUE(data.has_value()) << data.error();

    auto file = written(sink, writer, {*data, 0});
    const auto pages = file.data_blocks(file.nodes.at(NODE_NID).data);
    // The data tree lists one block per heap page.
    ASSERT_EQ(pages.size(), heap.page_count());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::string& page = pages[i];
        EXPECT_LE(page.size(), max_block_data);
        const auto map = get_le(page, 0, 2);
        // The map offset is even because page_bytes pads up to it.
        EXPECT_EQ(map % 2, 0u);
        // The map is the page's last part: count, free count, and one offset more than allocations.
        EXPECT_EQ(page.size(), map + 4 + 2 * (get_le(page, map, 2) + 1)) << i;
    }
    // Page 0 starts with the map offset, then the fixed byte 0xEC, then the client byte, where
    // 0xBC is HeapClient::property_context.
    EXPECT_EQ(static_cast<unsigned char>(pages[0][2]), 0xEC);
    EXPECT_EQ(static_cast<unsigned char>(pages[0][3]), 0xBC);
    // Bytes 4 to 7 of page 0 hold the root given to set_root.
    EXPECT_EQ(get_le(pages[0], 4, 4), items.front().first);
    EXPECT_EQ(items.front().first, 0x20u);  // the first allocation of the first page
    for (const auto& [hid, bytes] : items) {
        // Every allocation, including the overwritten one, reads back through its Hid.
        EXPECT_EQ(file.heap_item(pages, hid), bytes);
    }
    // The reader collects anything it finds wrong into faults; none are expected.
    EXPECT_EQ(file.faults, std::vector<std::string>{});
}

TEST(Bth, records_come_back_in_key_order_at_every_depth) {
    // The counts cover each depth: 0 gives a header with no root, 5 and 447 fit one leaf, 448
    // needs one index level, and 200000 needs two.
    for (const std::size_t count :
         {std::size_t{0}, std::size_t{5}, std::size_t{447}, std::size_t{448}, std::size_t{200000}}) {
        MemorySink sink;
        NdbWriter writer(sink);
        HeapBuilder heap(writer, HeapClient::table_context);
        std::vector<BthRecord> records;
        for (std::size_t i = 0; i < count; ++i) {
            // Keys are scrambled so build_bth has to sort them. Because the test expects success,
            // they must also be distinct.
            const std::uint32_t key = static_cast<std::uint32_t>((i * 7919) % 1000003);
            records.push_back({le(key, 4), le(key ^ 0x5A5A5A5A, 4)});
        }
        const auto root = build_bth(heap, 4, 4, records);
        ASSERT_TRUE(root.has_value()) << count;
        heap.set_root(*root);
        const auto data = heap.write();
        ASSERT_TRUE(data.has_value()) << count;
        auto file = written(sink, writer, {*data, 0});
        const auto pages = file.data_blocks(file.nodes.at(NODE_NID).data);
        const std::string header = file.heap_item(pages, *root);
        // Byte 3 of the header is the level count. With 4-byte keys and data, 447 records fill a
        // leaf and 447 entries fill an index allocation. 200000 exceeds 447 × 447 = 199809, so it
        // needs two levels.
        EXPECT_EQ(static_cast<int>(header[3]), count <= 447 ? 0 : (count <= 447 * 447 ? 1 : 2)) << count;
        const auto read = file.bth(pages, *root);
        ASSERT_EQ(read.size(), count);
        // The reader returns records in key order, so the expected list is sorted the same way
        // before comparing.
        std::sort(records.begin(), records.end(),
                  [](const auto& a, const auto& b) { return get_le(a.key, 0, 4) < get_le(b.key, 0, 4); });
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(read[i].first, records[i].key);
            EXPECT_EQ(read[i].second, records[i].data);
        }
        EXPECT_EQ(file.faults, std::vector<std::string>{}) << count;
    }
    MemorySink sink;
    NdbWriter writer(sink);
    HeapBuilder heap(writer, HeapClient::bth);
    // A repeated key fails, and so does a 4-byte key where the BTH has 2-byte keys.
    EXPECT_FALSE(build_bth(heap, 2, 6, {{le(1, 2), le(0, 6)}, {le(1, 2), le(1, 6)}}).has_value());
    EXPECT_FALSE(build_bth(heap, 2, 6, {{le(1, 4), le(0, 6)}}).has_value());
    // Written as they come, the records must rise.
    BthWriter rising(heap, 2, 6);
    // After key 5, another 5 and a lower 4 are refused, and those refusals do not stop 6 from
    // being added.
    EXPECT_TRUE(rising.add(le(5, 2), le(0, 6)).has_value());
    EXPECT_FALSE(rising.add(le(5, 2), le(1, 6)).has_value());
    EXPECT_FALSE(rising.add(le(4, 2), le(1, 6)).has_value());
    EXPECT_TRUE(rising.add(le(6, 2), le(1, 6)).has_value());
}

TEST(PropertyContext, values_sit_inline_in_the_heap_or_in_subnodes_by_size) {
    // 3580 bytes is exactly max_allocation, the largest value still kept in the heap. The
    // 5000-byte value goes to a subnode held in one block.
    const std::string heap_string(3580, 'h');
    const std::string subnode_binary(5000, '\x07');
    const std::string tree_binary(30000, '\x09');  // more than a block: a subnode over a data tree
    const std::vector<PstProperty> properties = {
        {0x0E070003, le(0x12345678, 4)},
        {0x0057000B, std::string("\x01\x00", 2)},  // booleans may come in two bytes
        {0x00170002, le(2, 2)},
        {0x30080040, le(0x01D9000011112222ull, 8)},
        {0x0037001F, utf16le("Stand-up \xE2\x98\x95")},
        {0x1000001F, std::string()},
        {0x3FDE0102, heap_string},
        {0x37010102, subnode_binary},
        {0x37020102, tree_binary},
    };
    MemorySink sink;
    NdbWriter writer(sink);
    // A subnode the caller supplies must come through beside the ones the context creates for its
    // values.
    const SubnodeEntry attachment{make_nid(NidType::attachment, 1), 0, 0};
    auto blank = writer.write_block("x");
    ASSERT_TRUE(blank.has_value());
    const auto parts = write_property_context(writer, properties, {{attachment.nid, *blank, 0}});
    ASSERT_TRUE(parts.has_value()) << parts.error();
    auto file = written(sink, writer, *parts);
    const auto read = file.properties(file.nodes.at(NODE_NID));
    ASSERT_EQ(read.size(), properties.size());
    // The two-byte boolean comes back as a single byte; every other value comes back exactly as
    // given.
    const std::map<std::uint32_t, std::string> expected = {{0x0E070003, le(0x12345678, 4)},
                                                           {0x0057000B, std::string("\x01", 1)},
                                                           {0x00170002, le(2, 2)},
                                                           {0x30080040, le(0x01D9000011112222ull, 8)},
                                                           {0x0037001F, utf16le("Stand-up \xE2\x98\x95")},
                                                           {0x1000001F, ""},
                                                           {0x3FDE0102, heap_string},
                                                           {0x37010102, subnode_binary},
                                                           {0x37020102, tree_binary}};
    for (const auto& [tag, value] : expected) {
        // The reader keys properties by id, and each one's type must match the type in its tag.
        EXPECT_EQ(read.at(property_id(tag)).type, property_type(tag)) << std::hex << tag;
        EXPECT_EQ(read.at(property_id(tag)).bytes, value) << std::hex << tag;
    }
    // Two value subnodes and the caller's attachment.
    const auto subnodes = file.subnodes(file.nodes.at(NODE_NID).subnodes);
    // Only the 5000-byte and 30000-byte binaries leave the heap; with the caller's attachment that
    // makes three subnodes.
    EXPECT_EQ(subnodes.size(), 3u);
    EXPECT_TRUE(subnodes.contains(attachment.nid));
    EXPECT_EQ(file.faults, std::vector<std::string>{});

    MemorySink other;
    NdbWriter bad(other);
    // A 4-byte value for a tag that took 8 bytes above is refused, as is a tag given twice.
    EXPECT_FALSE(write_property_context(bad, {{0x30080040, le(1, 4)}}).has_value());
    EXPECT_FALSE(write_property_context(bad, {{0x0E070003, le(1, 4)}, {0x0E070003, le(2, 4)}}).has_value());
}

TEST(PropertyContext, estimate_is_close_to_what_it_adds) {
    // Builds sixty-four string properties that stay in the heap and one 20000-byte binary that
    // goes to a subnode.
    std::vector<PstProperty> properties;
    for (std::uint16_t id = 0x8000; id < 0x8040; ++id) {
        // The property id goes in the high 16 bits of the tag and the type in the low bits.
        properties.push_back(
            {(static_cast<std::uint32_t>(id) << 16) | types::string, utf16le("a value of some length")});
    }
    properties.push_back({0x37010102, std::string(20000, 'b')});
    MemorySink sink;
    NdbWriter writer(sink);
    const std::uint64_t before = writer.bytes_written();
    ASSERT_TRUE(write_property_context(writer, properties).has_value());
    const double grown = static_cast<double>(writer.bytes_written() - before);
    const double estimate = static_cast<double>(estimated_property_context_bytes(properties));
    // The estimate must never fall short, and may exceed the real growth by at most 15% plus 256
    // bytes.
    EXPECT_GE(estimate, grown);
    EXPECT_LE(estimate, grown * 1.15 + 256);
}

TEST(TableContext, rows_read_back_from_the_heap_or_a_subnode) {
    const std::vector<std::uint32_t> columns = {0x0037001F, 0x0E070003, 0x30080040, 0x0057000B, 0x00170002, 0x00710102};
    // No rows; rows in the heap; a matrix in a subnode; a long table whose index has two levels, whose matrix spans
    // many blocks and whose heap needs a data tree of two levels.
    for (const std::size_t count : {std::size_t{0}, std::size_t{3}, std::size_t{600}, std::size_t{30000}}) {
        MemorySink sink;
        NdbWriter writer(sink);
        TableBuilder table(writer, columns);
        // The six columns plus row id and row version make eight, which is why the row width ends
        // with a one-byte bitmap.
        EXPECT_EQ(table.row_width(), 4u + 4 + 8 + 4 + 4 + 4 + 2 + 1 + 1);  // eight columns: a 1-byte bitmap
        std::vector<std::map<std::uint32_t, std::string>> expected;
        std::uint64_t most_held = 0;
        for (std::size_t i = 0; i < count; ++i) {
            // Row ids rise with i, as add_row requires.
            const auto row_id = static_cast<std::uint32_t>(make_nid(NidType::normal_message, 0x10000 + 3 * i));
            std::vector<PstProperty> cells = {
                {0x0037001F, utf16le("Item " + std::to_string(i) + std::string(count > 10000 ? 150 : 0, '.'))},
                {0x0E070003, le(i, 4)},
                {0x30080040, le(0x01D9000000000000ull + i, 8)},
                {0x0057000B, std::string(1, static_cast<char>(i % 2))},
            };
            // Only every fifth row has a binary cell, so the other rows check that an absent cell
            // reads back as absent.
            if (i % 5 == 0) {
                cells.push_back({0x00710102, std::string(i == 0 ? 4000 : 22, '\x05')});  // the first one past the heap
            }
            ASSERT_TRUE(table.add_row(row_id, cells).has_value());
            // Keeps the largest estimate seen while adding, which is checked below to stay
            // bounded.
            most_held = std::max(most_held, table.estimated_finish_bytes());
            // Each row reads back with its row id and a row version of 0 beside the given cells.
            std::map<std::uint32_t, std::string> row = {{tag_ltp_row_id, le(row_id, 4)},
                                                        {tag_ltp_row_version, le(0, 4)}};
            for (const auto& cell : cells) {
                row[cell.tag] = cell.value;
            }
            expected.push_back(std::move(row));
        }
        // What is still to write stays a few blocks, however long the table.
        EXPECT_LE(most_held, 64u * 1024) << count;
        // A tag that is not one of the columns is refused, and so is a 4-byte column given 2
        // bytes.
        EXPECT_FALSE(table.add_row(0xFFFFFFF0, {{0x0E080003, le(1, 4)}}).has_value());
        EXPECT_FALSE(table.add_row(0xFFFFFFF0, {{0x0E070003, le(1, 2)}}).has_value());
        // These checks are guarded because, with no rows yet, id 1 would be a valid first row.
        if (count > 0) {
            EXPECT_FALSE(table.add_row(get_le(expected.back().at(tag_ltp_row_id), 0, 4), {}).has_value())
                << "a row id that repeats";
            EXPECT_FALSE(table.add_row(1, {}).has_value()) << "a row id below the last";
        }
        // The table's blocks may complete a run of the block B-tree's leaves, which the node database counts, and a
        // block that would cover an allocation map's place moves past it.
        const std::uint64_t before = writer.bytes_written();
        const std::uint64_t estimate =
            table.estimated_finish_bytes() + writer.estimated_finish_bytes() + max_block_size + 2 * page_size;
        const auto parts = table.finish();
        ASSERT_TRUE(parts.has_value()) << parts.error();
        // The estimate taken before finish must cover every byte that finish writes.
        EXPECT_GE(estimate, writer.bytes_written() - before) << count;
        // The refused rows above left the count unchanged.
        EXPECT_EQ(table.row_count(), count);
        EXPECT_FALSE(table.add_row(0xFFFFFFF8, {}).has_value()) << "a finished table";
        auto file = written(sink, writer, *parts);
        if (count > 10000) {
            EXPECT_EQ(file.block(parts->data)[1], '\2') << "an XXBLOCK over the heap's pages";
        }
        auto rows = file.rows(file.nodes.at(NODE_NID));
        ASSERT_EQ(rows.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            // Rows come back in the order they were added, each with exactly the expected cells.
            EXPECT_EQ(rows[i], expected[i]) << i;
        }
        EXPECT_EQ(file.faults, std::vector<std::string>{}) << count;
    }
}

}  // namespace
}  // namespace calyvex::calendar_engine::writers::pst
