// The store as the independent readers see it: pffinfo, pffexport, readpst and python3-pypff open the empty store
// and one with messages written through the LTP layer, and find the calendar folder under its given name.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "calendar-engine/test_support.h"
#include "calendar-engine/writers/pst/message_store.h"
#include "calendar-engine/writers/pst/property_context.h"
#include "platform/byte_order.h"

namespace calyvex::calendar_engine::writers::pst {
namespace {

using platform::put_u32;

using testing::read_file;
using testing::run_program;
using testing::ScratchFolder;

// The name has non-ASCII bytes, so each reader must convert it from the Unicode stored in the file
// to match it.
constexpr const char* FOLDER_NAME = "Team Calendar \xC3\x84\xC3\xB6 \xE6\x97\xA5\xE6\x9C\xAC";

// The map with one entry, as the message writer gives it (the readers refuse a map without entries): LID 0x8205,
// the busy status, in {00062002-0000-0000-C000-000000000046}, the first set after the two implied ones, as 0x8000.
NameToIdStreams busy_status_map() {
    NameToIdStreams names;
    names.guids = std::string("\x02\x20\x06\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
    // The length argument keeps the embedded zero bytes, which the plain C-string constructor
    // would cut off at the first one.
    names.entries = std::string("\x05\x82\x00\x00\x06\x00\x00\x00", 8);
    return names;
}

// Four little-endian bytes, which is why the pypff test expects the value 2 to print as 02000000.
std::string int32(std::uint32_t value) {
    std::string out;
    put_u32(out, value);
    return out;
}

// The non-ASCII bytes make each reader's subject conversion part of the check.
std::string subject_of(std::size_t i) {
    return "Planning \xE2\x80\x94 week " + std::to_string(i);
}

// Writes the store with `messages` appointments into the folder's store.pst and answers its path.
std::string write_store(const ScratchFolder& scratch, std::size_t messages, std::uint64_t seed = 7,
                        const std::string& name = "store.pst") {
    const auto path = (scratch.path() / name).string();
    // O_EXCL refuses an existing file, so calls sharing one scratch folder need distinct names.
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    FdSink sink(fd);
    MessageStore store(sink, {.folder_name = FOLDER_NAME, .seed = seed});
    for (std::size_t i = 0; i < messages; ++i) {
        const Nid nid = store.next_message_nid();
        // These go both into the message's own properties and into its row of the folder's
        // contents table.
        const std::vector<PstProperty> cells = {
            {0x001A001F, utf16le("IPM.Appointment")},
            {0x0037001F, utf16le(subject_of(i))},
            {0x0E070003, int32(1)},
        };
        std::vector<PstProperty> properties = cells;
        // Property 0x8000 is the named property that busy_status_map maps, holding 2.
        properties.push_back({0x80000003, int32(2)});
        // Every third body is past a heap allocation and a block: a subnode over a data tree.
        properties.push_back(
            {0x1000001F, utf16le(std::string(i % 3 == 0 ? 9000 : 40, static_cast<char>('a' + i % 26)))});
        // The property context is written first so that its parts can be given to the node.
        const auto parts = write_property_context(store.ndb(), properties);
        EXPECT_TRUE(parts.has_value());
        // The message node is parented to the calendar folder, and its row is then added to that
        // folder's contents table.
        EXPECT_TRUE(store.ndb().add_node(nid, *parts, store.calendar_folder()).has_value());
        EXPECT_TRUE(store.calendar_contents().add_row(nid, cells).has_value());
    }
    // finish writes the name-to-id map and whatever the store still holds; the fd is closed only
    // afterwards.
    const auto finished = store.finish(busy_status_map());
    EXPECT_TRUE(finished.has_value()) << finished.error();
    ::close(fd);
    return path;
}

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    // Searching again from one past each hit also counts overlapping occurrences.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

TEST(StoreReaders, pffinfo_reads_the_store_and_its_allocation_maps_without_complaint) {
    ScratchFolder scratch;
    // Both stores share one scratch folder, so each gets its own file name.
    for (const std::size_t messages : {std::size_t{0}, std::size_t{40}}) {
        const auto path = write_store(scratch, messages, 7, "store" + std::to_string(messages) + ".pst");
        // -a prints the allocation information as well, which gives the "Unallocated data blocks"
        // line.
        const auto run = run_program("/usr/bin/pffinfo", {"-a", path});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_NE(run.out.find("Encryption type:\tnone"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Folders:\t\tSubtree, Finder"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Unallocated data blocks:"), std::string::npos) << run.out;
    }
}

TEST(StoreReaders, pffexport_and_readpst_find_the_folder_and_every_message) {
    for (const std::size_t messages : {std::size_t{0}, std::size_t{40}}) {
        // A fresh scratch folder each pass lets both stores use the default name and the same
        // export target.
        ScratchFolder scratch;
        const auto path = write_store(scratch, messages);
        const auto exported = run_program("/usr/bin/pffexport", {"-q", "-t", (scratch.path() / "pff").string(), path});
        EXPECT_EQ(exported.exit_code, 0) << exported.err;
        const auto folder = scratch.path() / "pff.export" / "Top of Personal Folders" / FOLDER_NAME;
        ASSERT_TRUE(std::filesystem::is_directory(folder)) << exported.out << exported.err;
        std::size_t items = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            ++items;
            const auto text = read_file(entry.path() / "Appointment.txt");
            // The entry name's 11-character prefix is skipped and the rest read as a 1-based
            // number matching the subject index.
            const std::size_t index = std::stoul(entry.path().filename().string().substr(11)) - 1;
            EXPECT_NE(text.find("Subject:\t\t\t\t" + subject_of(index)), std::string::npos) << text;
        }
        EXPECT_EQ(items, messages);

        const auto out = scratch.path() / "readpst";
        std::filesystem::create_directory(out);
        const auto run = run_program("/usr/bin/readpst", {"-e", "-o", out.string(), path});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_NE(run.out.find(std::string("Processing Folder \"") + FOLDER_NAME + "\""), std::string::npos) << run.out;
        if (messages > 0) {
            // The count 40 here matches the larger of the two message counts.
            EXPECT_NE(run.out.find(std::string("\"") + FOLDER_NAME + "\" - 40 items done, 0 items skipped."),
                      std::string::npos)
                << run.out;
        }
    }
}

TEST(StoreReaders, pypff_lists_the_folder_its_class_and_the_messages_values) {
    ScratchFolder scratch;
    const auto path = write_store(scratch, 12);
    // Prints each folder's depth, name, container class (0x3613) and message count, then each
    // message's subject, body byte count and property 0x8000 as hex.
    const auto script = scratch.write("list.py", R"(import sys, pypff
f = pypff.file()
f.open(sys.argv[1])
def value(item, entry_type):
    for record_set in item.record_sets:
        for entry in record_set.entries:
            if entry.entry_type == entry_type:
                return entry.data
def walk(folder, depth):
    for i in range(folder.number_of_sub_folders):
        sub = folder.get_sub_folder(i)
        container = value(sub, 0x3613)
        print("folder", depth, sub.name, container.decode("utf-16-le") if container else "-",
              sub.number_of_sub_messages)
        for m in range(sub.number_of_sub_messages):
            message = sub.get_sub_message(m)
            print("message", message.subject, len(value(message, 0x1000)), value(message, 0x8000).hex())
        walk(sub, depth + 1)
walk(f.get_root_folder(), 0)
)");
    const auto run = run_program("/usr/bin/python3", {script, path});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("folder 0 Top of Personal Folders - 0\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(std::string("folder 1 ") + FOLDER_NAME + " IPF.Appointment 12\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("folder 0 Search Root - 0\n"), std::string::npos) << run.out;
    EXPECT_EQ(count_of(run.out, "message "), 12u);
    for (std::size_t i = 0; i < 12; ++i) {
        // A body of 9000 or 40 characters becomes 18000 or 80 bytes in UTF-16LE.
        const std::string body_bytes = std::to_string(i % 3 == 0 ? 18000 : 80);
        EXPECT_NE(run.out.find("message " + subject_of(i) + " " + body_bytes + " 02000000\n"), std::string::npos)
            << i << run.out;
    }
}

TEST(StoreReaders, equal_settings_give_equal_files_and_the_seed_reaches_the_record_key) {
    ScratchFolder scratch;
    const auto first = read_file(write_store(scratch, 5, 7, "a.pst"));
    const auto second = read_file(write_store(scratch, 5, 7, "b.pst"));
    const auto reseeded = read_file(write_store(scratch, 5, 8, "c.pst"));
    // Identical settings must give byte-identical files; a different seed changes bytes but not
    // the size.
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.size(), reseeded.size());
    EXPECT_NE(first, reseeded);
}

}  // namespace
}  // namespace calyvex::calendar_engine::writers::pst
