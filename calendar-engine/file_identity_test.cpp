/*
 * Checks that ContentDigest ignores how its input is cut but sees any changed or added byte, and
 * that a pass given the identity a scan recorded refuses a file replaced by a look-alike or
 * written in place.
 */
#include "calendar-engine/file_identity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "calendar-engine/engine_log.h"
#include "calendar-engine/reader/calendar_file.h"
#include "calendar-engine/reader/splitter.h"
#include "calendar-engine/test_support.h"

namespace calyvex::calendar_engine {
namespace {

using testing::crlf;
using testing::ScratchFolder;

TEST(ContentDigest, the_same_bytes_give_the_same_value_however_they_are_cut_and_any_change_another) {
    std::string bytes;
    for (int i = 0; i < 1000; ++i) {
        bytes += static_cast<char>(i * 37 % 251);
    }
    ContentDigest whole;
    whole.add(bytes.data(), bytes.size());
    // Cuts of 1, 3, 7 and 9 leave partial words across calls, 8 stays aligned and 999 leaves a
    // single byte for the second call.
    for (const std::size_t cut : {1u, 3u, 7u, 8u, 9u, 64u, 999u}) {
        ContentDigest pieces;
        for (std::size_t at = 0; at < bytes.size(); at += cut) {
            pieces.add(bytes.data() + at, std::min(cut, bytes.size() - at));
        }
        EXPECT_EQ(pieces.value(), whole.value()) << cut;
    }
    // One bit flipped at the first, a middle and the last byte.
    for (const std::size_t at : {0u, 500u, 999u}) {
        std::string changed = bytes;
        changed[at] = static_cast<char>(changed[at] ^ 1);
        ContentDigest other;
        other.add(changed.data(), changed.size());
        EXPECT_NE(other.value(), whole.value()) << at;
    }
    ContentDigest longer;
    longer.add((bytes + '\0').data(), bytes.size() + 1);
    EXPECT_NE(longer.value(), whole.value()) << "a trailing zero byte";
}

// A later pass over the input must find the file the scan read: another file put in its place, of the same size and
// times, is refused, and so is the same file once written to.
TEST(FileIdentity, a_later_pass_refuses_a_replaced_or_changed_file) {
    ScratchFolder folder;
    const std::string text =
        crlf({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "UID:a", "SUMMARY:One", "END:VEVENT", "END:VCALENDAR"});
    const std::string path = folder.write("in.ics", text);
    // An empty folder keeps the test from writing log files.
    const EngineLog log({}, "test", [] { return std::int64_t{0}; });
    auto summary = scan_calendar(path, true, log);
    ASSERT_TRUE(summary) << summary.error();
    ASSERT_TRUE(summary->identity);
    const auto walk = [&] {
        std::optional<FileIdentity> identity = summary->identity;
        SplitterEvents events;
        events.on_calendar = [](int) {};
        events.on_calendar_property = [](int, const std::string&, const std::string&) {};
        events.keep_raw = [](const std::string&) { return true; };
        events.on_component = [](ComponentBlock&&) { return true; };
        events.on_stray_text = [] {};
        // Given this identity, split_file answers FILE_CHANGED_ERROR when the file it opens
        // differs from it.
        events.identity = &identity;
        return split_file(path, events);
    };
    ASSERT_TRUE(walk());

    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    std::string other = text;
    other[other.find("One")] = 'T';
    const std::string replacement = folder.write("other.ics", other);
    // The replacement gets the original's access and modification times; one changed letter keeps
    // the size, so only the inode and change time can tell it apart.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, replacement.c_str(), times, 0), 0);
    ASSERT_EQ(std::rename(replacement.c_str(), path.c_str()), 0);
    auto replaced = walk();
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error(), FILE_CHANGED_ERROR);

    // A fresh scan records the new file's identity, so the next refusal comes from the write
    // alone.
    summary = scan_calendar(path, true, log);
    ASSERT_TRUE(summary);
    // Writing the very same bytes back still moves the modification and change times, so identity,
    // not content, makes the refusal.
    folder.write("in.ics", text);
    auto written = walk();
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), FILE_CHANGED_ERROR);
}

}  // namespace
}  // namespace calyvex::calendar_engine
