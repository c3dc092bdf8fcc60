// The store's own promises beyond what the readers see: its size estimates bound what finish() adds, so that a
// split part stays under its maximum.

#include "calendar-engine/writers/pst/message_store.h"

#include <gtest/gtest.h>

#include "calendar-engine/writers/pst/property_context.h"
#include "calendar-engine/writers/pst/pst_test_reader.h"
#include "platform/byte_order.h"

namespace calyvex::calendar_engine::writers::pst {
namespace {

using platform::get_le;

TEST(MessageStore, finish_adds_no_more_than_its_estimate) {
    for (const std::size_t messages : {std::size_t{0}, std::size_t{10}, std::size_t{3000}}) {
        MemorySink sink;
        MessageStore store(sink, {.folder_name = "Calendar", .seed = 1});
        for (std::size_t i = 0; i < messages; ++i) {
            const Nid nid = store.next_message_nid();
            const std::vector<PstProperty> cells = {
                {0x001A001F, utf16le("IPM.Appointment")},
                {0x0037001F, utf16le("A subject of ordinary length, number " + std::to_string(i))},
                {0x0E070003, std::string(4, '\1')},
            };
            const auto parts = write_property_context(store.ndb(), cells);
            ASSERT_TRUE(parts.has_value());
            ASSERT_TRUE(store.ndb().add_node(nid, *parts, store.calendar_folder()).has_value());
            ASSERT_TRUE(store.calendar_contents().add_row(nid, cells).has_value());
        }
        const std::uint64_t before = store.ndb().bytes_written();
        const std::uint64_t estimate = store.estimated_finish_bytes();
        ASSERT_TRUE(store.finish({.entries = std::string(8, '\0')}).has_value());
        const std::uint64_t added = sink.bytes().size() - before;
        EXPECT_GE(estimate, added) << messages;
        EXPECT_LE(estimate, added * 2 + 64 * 1024) << messages;  // close enough not to waste a part
    }
}

TEST(MessageStore, folder_tables_list_what_the_folders_and_messages_say_of_themselves) {
    MemorySink sink;
    MessageStore store(sink, {.folder_name = "Calendar", .seed = 1});
    std::vector<Nid> messages;
    for (int i = 0; i < 3; ++i) {
        const Nid nid = store.next_message_nid();
        const std::vector<PstProperty> cells = {{0x0037001F, utf16le("Item " + std::to_string(i))}};
        const auto parts = write_property_context(store.ndb(), cells);
        ASSERT_TRUE(parts && store.ndb().add_node(nid, *parts, store.calendar_folder()));
        ASSERT_TRUE(store.calendar_contents().add_row(nid, cells).has_value());
        messages.push_back(nid);
    }
    ASSERT_TRUE(store.finish({.entries = std::string(8, '\0')}).has_value());
    test_reader::PstFile file(sink.bytes());

    // The folder tree by parent: the root is its own parent, the calendar sits in the IPM subtree.
    const Nid calendar = store.calendar_folder();
    const Nid ipm_subtree = file.nodes.at(calendar).parent;
    EXPECT_EQ(file.nodes.at(nids::root_folder).parent, nids::root_folder);
    EXPECT_EQ(file.nodes.at(ipm_subtree).parent, nids::root_folder);
    const auto ipm_rows = file.rows(file.nodes.at(hierarchy_table_of(ipm_subtree)));
    ASSERT_EQ(ipm_rows.size(), 1u);
    EXPECT_EQ(get_le(ipm_rows[0].at(tag_ltp_row_id), 0, 4), calendar);
    EXPECT_EQ(ipm_rows[0].at(0x3001001F), utf16le("Calendar"));
    EXPECT_EQ(ipm_rows[0].at(0x3613001F), utf16le("IPF.Appointment"));
    EXPECT_EQ(get_le(ipm_rows[0].at(0x36020003), 0, 4), 3u);
    const auto calendar_folder = file.properties(file.nodes.at(calendar));
    EXPECT_EQ(calendar_folder.at(0x3001).bytes, utf16le("Calendar"));
    EXPECT_EQ(calendar_folder.at(0x3613).bytes, utf16le("IPF.Appointment"));
    EXPECT_EQ(get_le(calendar_folder.at(0x3602).bytes, 0, 4), 3u);

    const auto root_rows = file.rows(file.nodes.at(hierarchy_table_of(nids::root_folder)));
    ASSERT_EQ(root_rows.size(), 2u);
    EXPECT_EQ(root_rows[0].at(0x360A000B), std::string(1, '\1'));  // the IPM subtree has the calendar below it

    const auto contents = file.rows(file.nodes.at(contents_table_of(calendar)));
    ASSERT_EQ(contents.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(get_le(contents[i].at(tag_ltp_row_id), 0, 4), messages[i]);
        EXPECT_EQ(contents[i].at(0x0037001F), utf16le("Item " + std::to_string(i)));
    }
    EXPECT_TRUE(file.rows(file.nodes.at(associated_contents_table_of(calendar))).empty());

    // The store points at the IPM subtree through an entry id made of its record key.
    const auto store_properties = file.properties(file.nodes.at(nids::message_store));
    const auto& key = store.record_key();
    EXPECT_EQ(store_properties.at(0x0FF9).bytes, std::string(key.begin(), key.end()));
    EXPECT_EQ(store_properties.at(0x35E0).bytes, store.entry_id(ipm_subtree));
    EXPECT_EQ(store.entry_id(ipm_subtree).substr(4, 16), std::string(key.begin(), key.end()));
    for (const Nid required :
         {nids::name_to_id_map, nids::normal_folder_template, nids::search_folder_template,
          nids::hierarchy_table_template, nids::contents_table_template, nids::associated_contents_table_template,
          nids::search_contents_table_template, nids::attachment_table, nids::recipient_table,
          nids::search_management_queue, nids::search_activity_list, nids::search_domain_object}) {
        EXPECT_TRUE(file.nodes.contains(required)) << std::hex << required;
    }
    EXPECT_EQ(file.faults, std::vector<std::string>{});
}

}  // namespace
}  // namespace calyvex::calendar_engine::writers::pst
