// Compound files read back by olefile against a folder that mirrors the entry tree, with every storage's directory
// tree checked for order and colour.

#include "calendar-engine/writers/mapi/compound_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "calendar-engine/test_support.h"

namespace calyvex::calendar_engine::writers::mapi {
namespace {

namespace fs = std::filesystem;
using testing::run_program;
using testing::ScratchFolder;

// Sixteen distinct bytes, so a class id written out of order shows.
constexpr ClassId CLASS_ID = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                              0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10};

// Bytes that differ from stream to stream and along each one, so a misplaced sector shows.
std::string pattern(std::size_t size, std::uint32_t seed) {
    std::string bytes(size, '\0');
    std::uint32_t state = seed * 2654435761u + 1;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

// Writes the tree's streams as files under `folder`, a folder per storage.
void mirror(const std::vector<Entry>& entries, const fs::path& folder) {
    fs::create_directories(folder);
    for (const Entry& entry : entries) {
        if (entry.storage) {
            mirror(entry.entries, folder / entry.name);
        } else {
            ScratchFolder::write_at(folder / entry.name, std::string(entry.bytes()));
        }
    }
}

struct ReadBack {
    int exit_code;
    std::string out;
};

ReadBack read_back(const std::vector<Entry>& entries) {
    const ScratchFolder scratch;
    const std::string file = scratch.write("tree.cfb", compound_file(entries, CLASS_ID));
    mirror(entries, scratch.path() / "tree");
    const auto run =
        run_program("/usr/bin/python3",
                    {std::string(CALYVEX_SOURCE_DIR) + "/calendar-engine/writers/mapi/testdata/compound_read_back.py",
                     file, (scratch.path() / "tree").string()});
    return {run.exit_code, run.out + run.err};
}

// Streams of the sizes around a mini sector, the mini-stream cutoff and a sector, in the root and a storage below it.
std::vector<Entry> streams_of_every_size() {
    const std::size_t sizes[] = {0, 1, 63, 64, 65, 511, 512, 513, 4095, 4096, 4097, 10000};
    std::vector<Entry> root;
    Entry storage = Entry::storage_named("__attach_version1.0_#00000000");
    Entry inner = Entry::storage_named("__substg1.0_3701000D");
    std::uint32_t seed = 0;
    for (const std::size_t size : sizes) {
        const std::string name = "__substg1.0_" + std::to_string(size);
        root.push_back(Entry::stream(name, pattern(size, ++seed)));
        storage.entries.push_back(Entry::stream(name, pattern(size, ++seed)));
        inner.entries.push_back(Entry::stream(name, pattern(size, ++seed)));
    }
    storage.entries.push_back(std::move(inner));
    storage.entries.push_back(Entry::storage_named("__nameid_version1.0"));
    root.push_back(std::move(storage));
    return root;
}

// Storages of 1 to 9 children, and one of 1,000, whose names differ in length and case: "_" sorts after the upper
// case letters and before the lower case ones, so "_9" after "A9" but "a9" before it only once folded.
std::vector<Entry> storages_of_many_children() {
    std::vector<Entry> root;
    for (const std::size_t count : {1, 2, 3, 4, 5, 6, 7, 8, 9, 1000}) {
        Entry storage = Entry::storage_named("__recip_version1.0_#" + std::to_string(count));
        for (std::size_t i = 0; i < count; ++i) {
            const char* prefixes[] = {"_", "a", "B", "__substg1.0_"};
            const std::string name = prefixes[i % 4] + std::to_string(i);
            storage.entries.push_back(Entry::stream(name, pattern(i % 7 * 100, static_cast<std::uint32_t>(i))));
        }
        root.push_back(std::move(storage));
    }
    return root;
}

// A stream of `sectors` whole sectors beside 200 small ones, which take 890 sectors of directory, mini FAT and mini
// stream. The header lists 109 FAT sectors, mapping 13,952 sectors; a DIFAT sector lists 127 more.
std::function<std::vector<Entry>()> large_stream(std::size_t sectors) {
    return [sectors] {
        std::vector<Entry> root;
        root.push_back(Entry::stream("__substg1.0_37010102", pattern(sectors * 512, 7)));
        for (std::uint32_t i = 0; i < 200; ++i) {
            root.push_back(Entry::stream("__substg1.0_" + std::to_string(i), pattern(i * 20, i)));
        }
        return root;
    };
}

TEST(CompoundFile, olefile_reads_every_stream_and_storage_as_written) {
    const struct {
        const char* tree;
        std::function<std::vector<Entry>()> entries;
        std::string counts;  // streams, storages, FAT sectors, DIFAT sectors
    } cases[] = {
        {"streams of every size", streams_of_every_size, "36 3 2 0"},
        {"storages of many children", storages_of_many_children, "1045 10 8 0"},
        // 12,953 + 890 + 109 = 13,952: the last file the header's list maps, and the first that needs the DIFAT.
        {"the header's FAT sectors full", large_stream(12953), "201 0 109 0"},
        {"one DIFAT sector", large_stream(12954), "201 0 110 1"},
        // 236 FAT sectors map 30,208 sectors, fewer than 29,207 + 890 + 236 + 1: the 237th needs a second DIFAT sector.
        {"two DIFAT sectors", large_stream(29207), "201 0 237 2"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.tree);
        const ReadBack read = read_back(each.entries());
        EXPECT_EQ(read.exit_code, 0) << read.out;
        EXPECT_EQ(read.out, "ok " + each.counts + " 04030201-0605-0807-090A-0B0C0D0E0F10\n");
    }
}

TEST(CompoundFile, an_empty_root_gives_a_file_of_header_fat_and_directory) {
    const std::string file = compound_file({}, CLASS_ID);
    EXPECT_EQ(file.size(), 3u * 512);
    const ReadBack read = read_back({});
    EXPECT_EQ(read.out, "ok 0 0 1 0 04030201-0605-0807-090A-0B0C0D0E0F10\n");
}

}  // namespace
}  // namespace calyvex::calendar_engine::writers::mapi
