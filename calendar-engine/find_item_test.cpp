// find_item against a full read of the same file: the item it finds by id must be the one read_items gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "calendar-engine/reader/calendar_file.h"
#include "calendar-engine/test_support.h"

namespace calyvex::calendar_engine {
namespace {

using testing::crlf;
using testing::ScratchFolder;

const EngineLog UNLOGGED({}, "test", [] { return std::int64_t{0}; });
const ItemReadNeeds ATTACHMENTS_ONLY{.fields = false, .preview = false};

std::string attach(const std::string& name, const std::string& base64) {
    return "ATTACH;FMTTYPE=text/plain;FILENAME=" + name + ";ENCODING=BASE64;VALUE=BINARY:" + base64;
}

// Keys that share ordinals (a repeated UID, a repeated UID with RECURRENCE-ID, items without UID whose texts are
// equal), an unreadable item, a second VCALENDAR and a time zone: every way an id depends on the items before it.
std::string tricky_calendar() {
    return crlf({"BEGIN:VCALENDAR",
                 "VERSION:2.0",
                 "BEGIN:VTIMEZONE",
                 "TZID:Europe/Berlin",
                 "BEGIN:STANDARD",
                 "DTSTART:19701025T030000",
                 "TZOFFSETFROM:+0200",
                 "TZOFFSETTO:+0100",
                 "END:STANDARD",
                 "END:VTIMEZONE",
                 "BEGIN:VEVENT",
                 "UID:same",
                 "SUMMARY:first",
                 attach("a.txt", "Zmlyc3Q="),
                 "END:VEVENT",
                 "BEGIN:VEVENT",
                 "UID:same",
                 "SUMMARY:second",
                 attach("b.txt", "c2Vjb25k"),
                 "END:VEVENT",
                 "BEGIN:VEVENT",
                 "UID:same",
                 "RECURRENCE-ID;TZID=Europe/Berlin:20240102T100000",
                 attach("c.txt", "dGhpcmQ="),
                 "END:VEVENT",
                 "BEGIN:VTODO",
                 "SUMMARY:no uid",
                 attach("d.txt", "bm8="),
                 "END:VTODO",
                 "BEGIN:VTODO",
                 "SUMMARY:no uid",
                 attach("e.txt", "bm8="),
                 "END:VTODO",
                 "BEGIN:VEVENT",
                 "UID:broken",
                 "DTSTART:not a date",
                 "BEGIN:VALARM",
                 "END:VEVENT",
                 "END:VCALENDAR",
                 "BEGIN:VCALENDAR",
                 "BEGIN:VJOURNAL",
                 "UID:same",
                 attach("f.txt", "bGFzdA=="),
                 "END:VJOURNAL",
                 "END:VCALENDAR"});
}

std::vector<CalendarItem> read_all(const std::string& path, const FileSummary& summary) {
    std::vector<CalendarItem> items;
    auto read = read_items(path, summary, UNLOGGED, [&](CalendarItem&& item) {
        items.push_back(std::move(item));
        return true;
    });
    EXPECT_TRUE(read.has_value()) << read.error();
    return items;
}

// Checks up to `samples` items spread over the file, the first and the last among them: each find reads the file.
void expect_found_alike(const std::string& path, std::size_t samples = SIZE_MAX) {
    SCOPED_TRACE(path);
    auto summary = scan_calendar(path, true, UNLOGGED);
    ASSERT_TRUE(summary.has_value()) << summary.error();
    const auto items = read_all(path, *summary);
    std::set<std::size_t> picked;
    for (std::size_t k = 0; k < std::min(samples, items.size()); ++k) {
        picked.insert(samples >= items.size() ? k : k * (items.size() - 1) / (samples - 1));
    }
    for (const std::size_t at : picked) {
        const CalendarItem& expected = items[at];
        auto found = find_item(path, *summary, UNLOGGED, expected.id, ATTACHMENTS_ONLY);
        ASSERT_TRUE(found.has_value()) << found.error();
        ASSERT_TRUE(found->has_value()) << expected.id;
        const CalendarItem& item = **found;
        EXPECT_EQ(item.id, expected.id);
        EXPECT_EQ(item.size, expected.size);
        EXPECT_EQ(item.unreadable, expected.unreadable);
        ASSERT_EQ(item.attachments.size(), expected.attachments.size()) << expected.id;
        for (std::size_t i = 0; i < item.attachments.size(); ++i) {
            EXPECT_EQ(item.attachments[i].file_name, expected.attachments[i].file_name);
            EXPECT_EQ(item.attachments[i].media_type, expected.attachments[i].media_type);
            EXPECT_EQ(item.attachments[i].base64, expected.attachments[i].base64);
            EXPECT_EQ(item.attachments[i].size, expected.attachments[i].size);
        }
    }
}

TEST(FindItem, finds_every_item_of_a_file_with_repeated_keys_as_a_full_read_gives_it) {
    ScratchFolder folder;
    const std::string path = folder.write("tricky.ics", tricky_calendar());
    expect_found_alike(path);

    auto summary = scan_calendar(path, true, UNLOGGED);
    ASSERT_TRUE(summary.has_value());
    const auto items = read_all(path, *summary);
    ASSERT_EQ(items.size(), 7u);
    // The repeated keys really gave different ids, so finding by id had to count the items before it.
    EXPECT_NE(items[0].id, items[1].id);
    EXPECT_NE(items[3].id, items[4].id);
    auto missing = find_item(path, *summary, UNLOGGED, "0000000000000000", ATTACHMENTS_ONLY);
    ASSERT_TRUE(missing.has_value());
    EXPECT_FALSE(missing->has_value());
}

// Items whose key lines alone would name them wrongly: a UID only in an alarm, an empty UID before the real one, a
// folded lower-case uid after a long folded attachment, and NUL bytes that a reader dropping NUL turns into folds or
// into a UID line. Each must be named as its whole text names it.
std::string key_line_calendar() {
    using namespace std::string_literals;
    return crlf({"BEGIN:VCALENDAR",
                 "BEGIN:VEVENT",
                 "SUMMARY:alarm only",
                 "BEGIN:VALARM",
                 "UID:in-alarm",
                 "END:VALARM",
                 attach("a.txt", "YWxhcm0="),
                 "END:VEVENT",
                 "BEGIN:VEVENT",
                 "UID:",
                 "UID:second-uid-line",
                 attach("b.txt", "ZW1wdHk="),
                 "END:VEVENT",
                 "BEGIN:VEVENT",
                 attach("c.txt", "Zm9sZGVkIGFmdGVyIGEgbG9uZyBsaW5l") + "\r\n " + std::string(600, 'A'),
                 "uid:fold",
                 " ed",
                 "RECURRENCE-ID;TZID=\"Europe/Berlin\":20240102",
                 " T100000",
                 "END:VEVENT",
                 "BEGIN:VEVENT",
                 "UID:nul",
                 "SUMMARY:between",
                 "\0 joined"s,
                 attach("d.txt", "bnVsIGZvbGQ="),
                 "END:VEVENT",
                 "BEGIN:VEVENT",
                 "UID:nul",
                 attach("e.txt", "bm90IGpvaW5lZA=="),
                 "END:VEVENT",
                 "BEGIN:VEVENT",
                 "SUMMARY:no own uid",
                 "\0UID:after-nul"s,
                 attach("f.txt", "aGlkZGVu"),
                 "UID:later",
                 "END:VEVENT",
                 "BEGIN:VEVENT",
                 "UID:after-nul",
                 attach("g.txt", "c2FtZQ=="),
                 "END:VEVENT",
                 "END:VCALENDAR"});
}

TEST(FindItem, names_items_whose_key_lines_alone_would_mislead_as_their_whole_text_does) {
    ScratchFolder folder;
    const std::string path = folder.write("keys.ics", key_line_calendar());
    expect_found_alike(path);

    auto summary = scan_calendar(path, true, UNLOGGED);
    ASSERT_TRUE(summary.has_value());
    const auto items = read_all(path, *summary);
    ASSERT_EQ(items.size(), 7u);
    // The NUL fold belongs to the SUMMARY line, so the fourth and the fifth item share a UID; the NUL line of the sixth
    // is its first UID, the one of the seventh.
    EXPECT_EQ(items[3].uid, "nul");
    EXPECT_EQ(items[4].uid, "nul");
    EXPECT_NE(items[3].id, items[4].id);
    EXPECT_EQ(items[5].uid, "after-nul");
    EXPECT_EQ(items[6].uid, "after-nul");
    EXPECT_NE(items[5].id, items[6].id);
}

TEST(FindItem, finds_every_item_of_the_shared_corpus_as_a_full_read_gives_it) {
    const char* shared = std::getenv("CALYVEX_SHARED_DIR");
    const std::filesystem::path corpus =
        (shared != nullptr && *shared != '\0' ? std::filesystem::path(shared)
                                              : std::filesystem::path(CALYVEX_SOURCE_DIR) / ".." / "shared") /
        "corpus";
    if (!std::filesystem::exists(corpus)) {
        GTEST_SKIP() << "no corpus at " << corpus;
    }
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
        if (entry.is_regular_file() && entry.path().extension() == ".ics") {
            files.push_back(entry.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        expect_found_alike(file, 12);
    }
}

}  // namespace
}  // namespace calyvex::calendar_engine
