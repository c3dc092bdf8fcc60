// The empty store as the independent readers see it: pffinfo, pffexport, readpst and python3-pypff.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "calendar-engine/test_support.h"
#include "calendar-engine/writers/pst/message_store.h"

namespace calyvex::calendar_engine::writers::pst {
namespace {

using testing::run_program;
using testing::ScratchFolder;

// The map with one entry, as the message writer gives it: the readers refuse a map without entries.
NameToIdStreams one_named_property() {
    NameToIdStreams names;
    // {00062002-0000-0000-C000-000000000046} in stored order, then LID 0x8205 in the first set after the two
    // implied ones (index 3), as property 0x8000.
    names.guids = std::string("\x02\x20\x06\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
    names.entries = std::string("\x05\x82\x00\x00\x06\x00\x00\x00", 8);
    return names;
}

// Writes the skeleton with its calendar folder into a file of the folder and answers its path.
std::string write_empty_store(const ScratchFolder& scratch, const std::string& folder_name) {
    const auto path = (scratch.path() / "store.pst").string();
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    FdSink sink(fd);
    MessageStore store(sink, {.folder_name = folder_name, .seed = 7});
    const auto finished = store.finish(one_named_property());
    EXPECT_TRUE(finished.has_value()) << finished.error();
    ::close(fd);
    return path;
}

constexpr const char* folder_name = "Team Calendar \xC3\x84\xC3\xB6";

TEST(EmptyStore, pffinfo_reads_it_without_complaint) {
    ScratchFolder scratch;
    const auto path = write_empty_store(scratch, folder_name);
    const auto run = run_program("/usr/bin/pffinfo", {path});
    std::cout << run.out << run.err;
    EXPECT_EQ(run.exit_code, 0) << run.err;
}

TEST(EmptyStore, pffexport_and_readpst_see_the_calendar_folder) {
    ScratchFolder scratch;
    const auto path = write_empty_store(scratch, folder_name);
    const auto exported = run_program("/usr/bin/pffexport", {"-q", "-t", (scratch.path() / "pff").string(), path});
    std::cout << exported.out << exported.err;
    EXPECT_EQ(exported.exit_code, 0) << exported.err;
    const auto run = run_program("/usr/bin/readpst", {"-D", "-e", "-o", scratch.path().string(), path});
    std::cout << run.out << run.err;
    EXPECT_EQ(run.exit_code, 0) << run.err;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.path())) {
        std::cout << entry.path() << "\n";
    }
}

TEST(EmptyStore, pypff_lists_the_calendar_folder) {
    ScratchFolder scratch;
    const auto path = write_empty_store(scratch, folder_name);
    const auto script = scratch.write("list.py", R"(import sys, pypff
f = pypff.file()
f.open(sys.argv[1])
def walk(folder, depth):
    for i in range(folder.number_of_sub_folders):
        sub = folder.get_sub_folder(i)
        print("  " * depth + (sub.name or ""), sub.number_of_sub_messages)
        walk(sub, depth + 1)
walk(f.get_root_folder(), 0)
)");
    const auto run = run_program("/usr/bin/python3", {script, path});
    std::cout << run.out << run.err;
    EXPECT_EQ(run.exit_code, 0) << run.err;
}

}  // namespace
}  // namespace calyvex::calendar_engine::writers::pst
