// The store's own promises beyond what the readers see: its size estimates bound what finish() adds, so that a
// split part stays under its maximum.

#include "calendar-engine/writers/pst/message_store.h"

#include <gtest/gtest.h>

#include "calendar-engine/writers/pst/byte_order.h"
#include "calendar-engine/writers/pst/property_context.h"

namespace calyvex::calendar_engine::writers::pst {
namespace {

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

}  // namespace
}  // namespace calyvex::calendar_engine::writers::pst
