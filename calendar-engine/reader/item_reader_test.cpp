/*
 * Exercises the item reader through whole calendar files: `read_all` writes the bytes to a scratch
 * file, scans it with `scan_calendar`, then streams each item from `read_items` into a vector. The
 * tests then check start, end and date forms, unescaped fields, attachments and links, and ids.
 * The last reading test drives `split_file` directly with one `TimeZones` and two
 * `ItemIdAssigner`s. That lets `read_item`, `read_item_id` and `item_is_readable` be compared
 * block by block in the same order. Each test builds its own file, so no ids, zones or ordinals
 * carry over between tests.
 */
#include "calendar-engine/reader/item_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <vector>

#include "calendar-engine/reader/calendar_file.h"
#include "calendar-engine/reader/splitter.h"
#include "calendar-engine/test_support.h"

namespace calyvex::calendar_engine {
namespace {

using testing::crlf;
using testing::ScratchFolder;

// A log for the calls that need one; its clock callback answers 0 on every call.
const EngineLog NO_LOG({}, "test", [] { return std::int64_t{0}; });

// Uses EXPECT rather than ASSERT so it can still return what was gathered; callers then ASSERT on
// the size themselves.
std::vector<CalendarItem> read_all(const std::string& bytes) {
    ScratchFolder folder;
    const std::string path = folder.write("in.ics", bytes);
    auto summary = scan_calendar(path, true, NO_LOG);
    EXPECT_TRUE(summary.has_value()) << summary.error();
    std::vector<CalendarItem> items;
    auto read = read_items(path, *summary, NO_LOG, [&](CalendarItem&& item) {
        items.push_back(std::move(item));
        return true;
    });
    EXPECT_TRUE(read.has_value());
    // Each item the scan counted must reach the callback, so a reader that drops an item fails
    // here as well as in the caller.
    EXPECT_EQ(static_cast<int>(items.size()), summary->item_count);
    return items;
}

// Wraps the lines between a VCALENDAR header carrying VERSION:2.0 and its END, all
// CRLF-terminated; an empty list gives a calendar with no components.
std::string calendar(std::initializer_list<std::string> lines) {
    std::string body = crlf({"BEGIN:VCALENDAR", "VERSION:2.0"});
    body += crlf(lines);
    return body + crlf({"END:VCALENDAR"});
}

// Two observances under its own TZID: +0100 from the last Sunday of October and +0200 from the
// last Sunday of March. The cases below depend on May falling in +02:00 and January in +01:00.
const std::string BERLIN =
    crlf({"BEGIN:VTIMEZONE", "TZID:Berlin Custom", "BEGIN:STANDARD", "DTSTART:19701025T030000", "TZOFFSETFROM:+0200",
          "TZOFFSETTO:+0100", "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU", "END:STANDARD", "BEGIN:DAYLIGHT",
          "DTSTART:19700329T020000", "TZOFFSETFROM:+0100", "TZOFFSETTO:+0200", "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU",
          "END:DAYLIGHT", "END:VTIMEZONE"});

// `date` equals `start` in every case because read_fields picks the start first whenever it is
// present.
TEST(ItemDates, are_written_so_the_interface_shows_the_right_local_moment) {
    struct Case {
        std::string name;
        std::string dtstart;
        std::string expected;
        bool all_day;
    };
    // UTC keeps its Z, a resolved zone adds its offset, and an unknown TZID or floating time gets
    // no suffix. A DATE becomes local midnight with all_day set.
    const Case cases[] = {
        {"utc", "DTSTART:20240502T081530Z", "2024-05-02T08:15:30Z", false},
        {"own VTIMEZONE, summer", "DTSTART;TZID=Berlin Custom:20240502T101530", "2024-05-02T10:15:30+02:00", false},
        {"own VTIMEZONE, winter", "DTSTART;TZID=Berlin Custom:20240102T101530", "2024-01-02T10:15:30+01:00", false},
        {"system zone", "DTSTART;TZID=America/New_York:20240102T101530", "2024-01-02T10:15:30-05:00", false},
        {"unknown zone counts as floating", "DTSTART;TZID=Nowhere/Special:20240502T081530", "2024-05-02T08:15:30",
         false},
        {"floating", "DTSTART:20240502T081530", "2024-05-02T08:15:30", false},
        {"date", "DTSTART;VALUE=DATE:20240502", "2024-05-02T00:00:00", true},
    };
    for (const auto& c : cases) {
        // Each case is its own file, so the BERLIN zone is the only VTIMEZONE in play.
        std::string text = crlf({"BEGIN:VCALENDAR"}) + BERLIN +
                           crlf({"BEGIN:VEVENT", "UID:x", c.dtstart, "END:VEVENT", "END:VCALENDAR"});
        const auto items = read_all(text);
        ASSERT_EQ(items.size(), 1u) << c.name;
        EXPECT_EQ(items[0].start, c.expected) << c.name;
        EXPECT_EQ(items[0].date, c.expected) << c.name;
        EXPECT_EQ(items[0].all_day, c.all_day) << c.name;
    }
}

// Three calendars in one file: the first defines Local before its event, the second after it, and
// the third has no zone at all.
TEST(ItemDates, a_tzid_resolves_by_its_own_calendar_first_then_by_any_other) {
    const auto zone = [](const std::string& offset) {
        return crlf({"BEGIN:VTIMEZONE", "TZID:Local", "BEGIN:STANDARD", "DTSTART:19700101T000000",
                     "TZOFFSETFROM:" + offset, "TZOFFSETTO:" + offset, "END:STANDARD", "END:VTIMEZONE"});
    };
    const std::string event = crlf({"BEGIN:VEVENT", "UID:e", "DTSTART;TZID=Local:20240502T100000", "END:VEVENT"});
    const auto items =
        read_all("BEGIN:VCALENDAR\r\n" + zone("+0300") + event + "END:VCALENDAR\r\n" + "BEGIN:VCALENDAR\r\n" + event +
                 zone("-0700") + "END:VCALENDAR\r\n" + "BEGIN:VCALENDAR\r\n" + event + "END:VCALENDAR\r\n");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].start, "2024-05-02T10:00:00+03:00");
    EXPECT_EQ(items[1].start, "2024-05-02T10:00:00-07:00") << "a VTIMEZONE after the item still counts";
    // The third calendar's Local comes from the first calendar in the file, hence +03:00 rather
    // than -07:00.
    EXPECT_EQ(items[2].start, "2024-05-02T10:00:00+03:00") << "no zone of its own: the file's first";
}

// Ends come from DTEND, from the start plus DURATION (08:00Z + PT90M gives 09:30Z, and a DATE
// start plus P1D gives next midnight without a suffix), or from DUE for a to-do.
TEST(ItemDates, end_follows_dtend_duration_or_due) {
    const auto items = read_all(calendar({
        "BEGIN:VEVENT",
        "UID:1",
        "DTSTART:20240502T080000Z",
        "DTEND:20240502T090000Z",
        "END:VEVENT",
        "BEGIN:VEVENT",
        "UID:2",
        "DTSTART:20240502T080000Z",
        "DURATION:PT90M",
        "END:VEVENT",
        "BEGIN:VEVENT",
        "UID:3",
        "DTSTART;VALUE=DATE:20240502",
        "DURATION:P1D",
        "END:VEVENT",
        "BEGIN:VTODO",
        "UID:4",
        "DUE:20240503T170000Z",
        "END:VTODO",
        "BEGIN:VTODO",
        "UID:6",
        "DTSTART:20240503T080000Z",
        "DUE:20240503T170000Z",
        "END:VTODO",
        "BEGIN:VJOURNAL",
        "UID:5",
        "DTSTAMP:20240504T101010Z",
        "END:VJOURNAL",
    }));
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0].end, "2024-05-02T09:00:00Z");
    EXPECT_EQ(items[1].end, "2024-05-02T09:30:00Z");
    EXPECT_EQ(items[2].end, "2024-05-03T00:00:00");
    // No start, so read_fields takes the to-do's due time as its date.
    EXPECT_EQ(items[3].date, "2024-05-03T17:00:00Z");
    EXPECT_EQ(items[3].end, "2024-05-03T17:00:00Z");
    EXPECT_EQ(items[3].start, "");
    // The preview of a to-do without a start has only its Due line and no When line.
    EXPECT_EQ(items[3].preview, "Due: 2024-05-03T17:00:00Z\n");
    EXPECT_EQ(items[4].preview, "When: 2024-05-03T08:00:00Z to 2024-05-03T17:00:00Z\nDue: 2024-05-03T17:00:00Z\n");
    // A journal with only DTSTAMP falls back to the stamp for its date and leaves start empty.
    EXPECT_EQ(items[5].date, "2024-05-04T10:10:10Z");
    EXPECT_EQ(items[5].start, "");
}

// `end` keeps only what the item wrote, while `effective_end` is filled in from the start when no
// end is written. The preview's When line follows the rules in each case's comment.
TEST(ItemDates, the_effective_end_is_the_written_one_else_what_the_start_implies) {
    struct Case {
        std::vector<std::string> lines;
        std::string end, effective_end, when;
    };
    const Case cases[] = {
        // An all-day event without an end lasts its day; the record keeps the written (absent) end.
        {{"BEGIN:VEVENT", "UID:a", "DTSTART;VALUE=DATE:20241231", "END:VEVENT"},
         "",
         "2025-01-01T00:00:00",
         "When: 2024-12-31T00:00:00 to 2025-01-01T00:00:00\n"},
        // A moment without an end ends as it starts, and the views show no end.
        {{"BEGIN:VEVENT", "UID:b", "DTSTART:20240502T080000Z", "END:VEVENT"},
         "",
         "2024-05-02T08:00:00Z",
         "When: 2024-05-02T08:00:00Z\n"},
        // A written end that equals the start is still shown.
        {{"BEGIN:VEVENT", "UID:c", "DTSTART:20240502T080000Z", "DTEND:20240502T080000Z", "END:VEVENT"},
         "2024-05-02T08:00:00Z",
         "2024-05-02T08:00:00Z",
         "When: 2024-05-02T08:00:00Z to 2024-05-02T08:00:00Z\n"},
        // A to-do with a DATE start and no due date gains no day.
        {{"BEGIN:VTODO", "UID:d", "DTSTART;VALUE=DATE:20240502", "END:VTODO"},
         "",
         "2024-05-02T00:00:00",
         "When: 2024-05-02T00:00:00\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines{"BEGIN:VCALENDAR"};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        lines.push_back("END:VCALENDAR");
        std::string text;
        for (const auto& line : lines) {
            text += line + "\r\n";
        }
        const auto items = read_all(text);
        ASSERT_EQ(items.size(), 1u);
        SCOPED_TRACE(items[0].uid);
        EXPECT_EQ(items[0].end, c.end);
        EXPECT_EQ(items[0].effective_end, c.effective_end);
        EXPECT_EQ(items[0].preview, c.when);
    }
}

// Each EXDATE is turned into a wall time of the start's zone, Plus2. For example, 20240509T070000Z
// + 2h gives 09:00. The PERIOD RDATE's start of 12:00Z gives 14:00.
TEST(ItemDates, excluded_and_added_dates_of_a_series_are_wall_times_of_its_start_zone) {
    const auto items = read_all(calendar({
        "BEGIN:VTIMEZONE",
        "TZID:Plus2",
        "BEGIN:STANDARD",
        "DTSTART:19700101T000000",
        "TZOFFSETFROM:+0200",
        "TZOFFSETTO:+0200",
        "END:STANDARD",
        "END:VTIMEZONE",
        "BEGIN:VEVENT",
        "UID:s",
        "DTSTART;TZID=Plus2:20240506T090000",
        "RRULE:FREQ=DAILY;COUNT=9",
        "EXDATE;TZID=Plus2:20240507T090000,20240508T090000",
        "EXDATE:20240509T070000Z",
        "RDATE;VALUE=PERIOD:20240520T120000Z/PT1H",
        "END:VEVENT",
        "BEGIN:VEVENT",
        "UID:one-off",
        "DTSTART:20240506T090000Z",
        "EXDATE:20240507T090000Z",
        "END:VEVENT",
    }));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].excluded_starts,
              (std::vector<std::string>{"2024-05-07T09:00:00", "2024-05-08T09:00:00", "2024-05-09T09:00:00"}));
    EXPECT_EQ(items[0].added_starts, std::vector<std::string>{"2024-05-20T14:00:00"});
    // The one-off has no RRULE, so `recurrence` is empty and read_fields never calls wall_starts
    // for it.
    EXPECT_TRUE(items[1].excluded_starts.empty()) << "read only beside a rule";
}

// The typed libical getters hand back the values unescaped, while leading and trailing blanks and
// the tab stay untouched.
TEST(ItemFields, keep_the_blanks_around_a_summary_and_a_description) {
    const auto items = read_all(calendar({"BEGIN:VEVENT", "UID:p", "SUMMARY: Pool party ",
                                          "DESCRIPTION:\tTowels\\, snacks\\n ", "LOCATION: Garden ", "END:VEVENT"}));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].subject, " Pool party ");
    EXPECT_EQ(items[0].description, "\tTowels, snacks\n ");
}

// One item covering many fields: escaped punctuation, two CATEGORIES properties joined with ", ",
// and an upper-case MAILTO matched ignoring case. It also has a urn attendee kept as written and
// an HTML X-ALT-DESC taken as the body.
TEST(ItemFields, come_unescaped_and_in_the_record_forms) {
    const auto items = read_all(calendar({
        "BEGIN:VEVENT",
        "UID:full",
        "SUMMARY:Team\\, meeting\\; weekly",
        "DTSTART:20240502T080000Z",
        "DTEND:20240502T090000Z",
        "LOCATION:Room 1",
        "STATUS:CONFIRMED",
        "CATEGORIES:Work,Team",
        "CATEGORIES:Weekly",
        "ORGANIZER;CN=Ann Example:MAILTO:ann@example.com",
        "ATTENDEE;CN=Bob:mailto:bob@example.com",
        "ATTENDEE:mailto:carl@example.com",
        "ATTENDEE:urn:uuid:room-7",
        "RRULE:FREQ=WEEKLY;BYDAY=TH;COUNT=3",
        "RECURRENCE-ID:20240509T080000Z",
        "DESCRIPTION:Line one\\nLine two",
        "ATTACH:https://example.com/agenda.pdf",
        "X-ALT-DESC;FMTTYPE=text/html:<p>Hi</p>",
        "END:VEVENT",
    }));
    ASSERT_EQ(items.size(), 1u);
    const CalendarItem& item = items[0];
    EXPECT_EQ(item.component_type, "VEVENT");
    EXPECT_EQ(item.subject, "Team, meeting; weekly");
    EXPECT_EQ(item.location, "Room 1");
    EXPECT_EQ(item.status, "CONFIRMED");
    EXPECT_EQ(item.categories, "Work, Team, Weekly");
    EXPECT_EQ(item.from, "Ann Example <ann@example.com>");
    EXPECT_EQ(item.to, "Bob <bob@example.com>; carl@example.com; urn:uuid:room-7");
    EXPECT_EQ(item.uid, "full");
    EXPECT_EQ(item.recurrence_id, "2024-05-09T08:00:00Z");
    EXPECT_EQ(item.recurrence, "FREQ=WEEKLY;BYDAY=TH;COUNT=3");
    EXPECT_EQ(item.body, "<p>Hi</p>");
    // The URL ATTACH is not inline data, so it goes to `links` and shows in the preview as a Link
    // line instead of as an attachment.
    EXPECT_TRUE(item.attachments.empty());
    EXPECT_EQ(item.preview,
              "When: 2024-05-02T08:00:00Z to 2024-05-02T09:00:00Z\n"
              "Where: Room 1\n"
              "Organizer: Ann Example <ann@example.com>\n"
              "Attendees: Bob <bob@example.com>; carl@example.com; urn:uuid:room-7\n"
              "Repeats: FREQ=WEEKLY;BYDAY=TH;COUNT=3\n"
              "Link: https://example.com/agenda.pdf\n"
              "\nLine one\nLine two");
}

// Each invalid byte becomes the three-byte replacement sequence and the control byte is dropped,
// leaving the space beside it.
TEST(ItemFields, invalid_utf8_and_controls_are_replaced_or_removed) {
    const auto items = read_all(calendar({"BEGIN:VEVENT", "UID:u", "SUMMARY:caf\xE9 \x01ok\xFF", "END:VEVENT"}));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].subject, "caf\xEF\xBF\xBD ok\xEF\xBF\xBD");
}

TEST(ItemFields, a_fold_inside_a_utf8_character_is_joined_before_decoding) {
    // "é" is C3 A9; the fold falls between its two bytes.
    const auto items = read_all(
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:u\r\nSUMMARY:caf\xC3\r\n \xA9\r\nEND:VEVENT\r\n"
        "END:VCALENDAR\r\n");
    ASSERT_EQ(items.size(), 1u);
    // Unfolding happens on bytes, so the two halves join back into one valid character instead of
    // two replacement sequences.
    EXPECT_EQ(items[0].subject, "caf\xC3\xA9");
}

// Parameter names match in any case, and a file name with path parts is rewritten. The media type
// comes from FMTTYPE, else from the name's extension, else a default. The sizes are the byte
// counts of the decoded data.
TEST(ItemAttachments, count_only_inline_data_and_sanitise_their_names) {
    const auto items = read_all(calendar({
        "BEGIN:VEVENT",
        "UID:att",
        "ATTACH;ENCODING=BASE64;VALUE=BINARY;FILENAME=../../x;FMTTYPE=text/plain:aGVsbG8=",
        "ATTACH;encoding=base64;value=binary;X-APPLE-FILENAME=photo.PNG:iVBORw0K",
        "ATTACH:cid:part1",
        "ATTACH;ENCODING=BASE64;VALUE=BINARY;FMTTYPE=text/html\\r\\nX-Evil:!!!notbase64",
        "END:VEVENT",
    }));
    ASSERT_EQ(items.size(), 1u);
    const auto& attachments = items[0].attachments;
    ASSERT_EQ(attachments.size(), 3u);
    EXPECT_EQ(attachments[0].file_name, "_.._x");
    EXPECT_EQ(attachments[0].media_type, "text/plain");
    EXPECT_EQ(attachments[0].size, 5u);
    EXPECT_EQ(attachments[1].file_name, "photo.PNG");
    EXPECT_EQ(attachments[1].media_type, "image/png");
    EXPECT_EQ(attachments[1].size, 6u);
    // The fourth ATTACH has an escaped line break inside FMTTYPE and data that is not base64. It
    // still counts as an inline attachment, marked corrupt with size 0 and the default media type.
    EXPECT_EQ(attachments[2].file_name, "");
    EXPECT_EQ(attachments[2].media_type, "application/octet-stream");
    EXPECT_TRUE(attachments[2].corrupt);
    EXPECT_EQ(attachments[2].size, 0u);
    // The cid reference is not inline, so it becomes a link.
    EXPECT_EQ(items[0].links, std::vector<std::string>{"cid:part1"});
}

// Two reads of the same bytes must agree, and an unrelated item in front must not shift any later
// id. The duplicate master and the two items without a UID must still get distinct ids through
// their ordinals.
TEST(ItemIds, are_stable_unique_and_independent_of_other_items) {
    const std::string master = crlf({"BEGIN:VEVENT", "UID:m", "DTSTART:20240502T080000Z", "END:VEVENT"});
    const std::string override_ =
        crlf({"BEGIN:VEVENT", "UID:m", "RECURRENCE-ID;TZID=Europe/Berlin:20240509T100000", "END:VEVENT"});
    const std::string no_uid = crlf({"BEGIN:VEVENT", "SUMMARY:Anonymous", "END:VEVENT"});
    const std::string other = crlf({"BEGIN:VEVENT", "UID:other", "END:VEVENT"});

    const auto first =
        read_all("BEGIN:VCALENDAR\r\n" + master + override_ + master + no_uid + no_uid + "END:VCALENDAR\r\n");
    const auto again =
        read_all("BEGIN:VCALENDAR\r\n" + master + override_ + master + no_uid + no_uid + "END:VCALENDAR\r\n");
    const auto changed =
        read_all("BEGIN:VCALENDAR\r\n" + other + master + override_ + master + no_uid + no_uid + "END:VCALENDAR\r\n");
    ASSERT_EQ(first.size(), 5u);
    std::set<std::string> unique;
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].id, again[i].id);
        EXPECT_EQ(first[i].id, changed[i + 1].id) << "an unrelated item changed the id of item " << i;
        // Every id is 16 lowercase hex digits.
        EXPECT_EQ(first[i].id.size(), 16u);
        EXPECT_EQ(first[i].id.find_first_not_of("0123456789abcdef"), std::string::npos);
        unique.insert(first[i].id);
    }
    EXPECT_EQ(unique.size(), first.size());
}

TEST(ItemIds, follow_the_fnv_key_of_uid_recurrence_id_and_ordinal) {
    // FNV-1a-64 of "U\x1Fm\x1F\x1F" "1", worked out independently of the engine's code.
    const auto items = read_all(calendar({"BEGIN:VEVENT", "UID:m", "END:VEVENT"}));
    ASSERT_EQ(items.size(), 1u);
    // FNV-1a: XOR each byte into the hash, then multiply by the 64-bit prime. The fields are
    // joined with 0x1F, and the recurrence id is empty because the item has no RECURRENCE-ID.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : std::string("U\x1Fm\x1F\x1F"
                                    "1")) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    }
    // 16 hex digits plus the terminating NUL.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    EXPECT_EQ(items[0].id, hex);
}

// scan_raw reads only the item's own properties, so the VALARM's UID neither sets the id nor hides
// the event's UID written after it.
TEST(ItemIds, come_from_the_items_own_uid_not_one_of_its_alarms) {
    const auto plain = read_all(calendar({"BEGIN:VEVENT", "UID:event", "END:VEVENT"}));
    const auto with_alarm = read_all(calendar({"BEGIN:VEVENT", "BEGIN:VALARM", "UID:alarm", "ACTION:DISPLAY",
                                               "END:VALARM", "UID:event", "SUMMARY:s", "END:VEVENT"}));
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_EQ(with_alarm.size(), 1u);
    EXPECT_EQ(with_alarm[0].id, plain[0].id);
    EXPECT_EQ(with_alarm[0].uid, "event");
}

// 200 unclosed nested components, with LF-only line endings. The first item is kept but marked
// unreadable with an empty subject, and the splitter still delivers the next event intact.
TEST(ItemReading, unreadable_and_deep_components_stay_items_with_empty_fields) {
    std::string deep = "BEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMMARY:deep\n";
    for (int i = 0; i < 200; ++i) {
        deep += "BEGIN:X-N\n";
    }
    deep += "END:VEVENT\nBEGIN:VEVENT\nSUMMARY:after\nEND:VEVENT\n";
    const auto items = read_all(deep);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_TRUE(items[0].unreadable);
    EXPECT_EQ(items[0].subject, "");
    EXPECT_EQ(items[1].subject, "after");
}

// A pass that reads no fields must give every item the id and the readability the full reading gives.
void expect_light_reading_agrees(const std::string& path) {
    auto summary = scan_calendar(path, true, NO_LOG);
    ASSERT_TRUE(summary.has_value()) << summary.error();
    TimeZones zones(NO_LOG);
    for (const auto& [calendar, raw] : summary->time_zones) {
        zones.add(calendar, raw);
    }
    ItemIdAssigner full_ids;
    ItemIdAssigner light_ids;
    int compared = 0;
    SplitterEvents events;
    events.on_calendar = [](int) {};
    events.on_calendar_property = [](int, const std::string&, const std::string&) {};
    events.on_stray_text = [] {};
    events.keep_raw = is_item_component;
    // Only item components are compared. A block from any other component just lets splitting go
    // on.
    events.on_component = [&](ComponentBlock&& block) {
        if (is_item_component(block.name)) {
            const CalendarItem item = read_item(block, zones, full_ids);
            EXPECT_EQ(read_item_id(block, light_ids), item.id) << path << " item " << compared;
            EXPECT_EQ(item_is_readable(block), !item.unreadable) << path << " item " << compared;
            ++compared;
        }
        return true;
    };
    ASSERT_TRUE(split_file(path, events).has_value());
    // Each item the scan counted must have been compared, so a block the splitter skipped would
    // fail here.
    EXPECT_EQ(compared, summary->item_count) << path;
}

// The mixed file covers content-based ids without a UID, a too-deep item, a NUL in a UID and
// repeated overrides. It also has a start in the file's own zone and a second calendar that ends
// with an unclosed to-do.
TEST(ItemReading, ids_and_readability_without_fields_agree_with_the_full_reading) {
    std::string deep = "BEGIN:VEVENT\r\nUID:deep\r\n";
    for (int i = 0; i < 200; ++i) {
        deep += "BEGIN:X-N\r\n";
    }
    deep += "END:VEVENT\r\n";
    const std::string no_uid = crlf({"BEGIN:VEVENT", "SUMMARY:Anon", "DTSTAMP:20240101T000000Z", "END:VEVENT"});
    const std::string with_nul = std::string("BEGIN:VEVENT\r\nUID:n\0ul\r\nSUMMARY:x\r\nEND:VEVENT\r\n");
    const std::string override_ =
        crlf({"BEGIN:VEVENT", "UID:m", "RECURRENCE-ID;TZID=Europe/Berlin:20240509T100000", "END:VEVENT"});
    const std::string unclosed = crlf({"BEGIN:VTODO", "UID:open", "SUMMARY:never ends"});
    ScratchFolder folder;
    expect_light_reading_agrees(folder.write(
        "mixed.ics", "BEGIN:VCALENDAR\r\n" + BERLIN + no_uid + deep + no_uid + with_nul + override_ + override_ +
                         crlf({"BEGIN:VEVENT", "UID:z", "DTSTART;TZID=Berlin Custom:20240502T101530", "END:VEVENT"}) +
                         "END:VCALENDAR\r\nBEGIN:VCALENDAR\r\n" + no_uid + unclosed));

    // The corpus lies beside the source tree unless CALYVEX_SHARED_DIR names another folder; an
    // empty value is ignored.
    std::filesystem::path shared = std::filesystem::path(CALYVEX_SOURCE_DIR) / ".." / "shared";
    if (const char* dir = std::getenv("CALYVEX_SHARED_DIR"); dir != nullptr && *dir != '\0') {
        shared = dir;
    }
    // Every .ics file found at any depth under corpus gets the same agreement check.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(shared / "corpus")) {
        if (entry.is_regular_file() && entry.path().extension() == ".ics") {
            expect_light_reading_agrees(entry.path().string());
        }
    }
}

// X-WR-CALNAME is unescaped into the display name. Without one, the stem is the file name minus
// only its last extension, so "Holidays 2024.ics" gives "Holidays 2024". The VEVENT without a UID
// still counts as an item.
TEST(FileSummary, names_the_folder_by_calname_else_by_stem) {
    ScratchFolder folder;
    const std::string named =
        folder.write("a.b.ics", calendar({"X-WR-CALNAME:Team\\, cal", "BEGIN:VEVENT", "END:VEVENT"}));
    const std::string unnamed = folder.write("Holidays 2024.ics", calendar({}));
    EXPECT_EQ(scan_calendar(named, false, NO_LOG)->display_name, "Team, cal");
    EXPECT_EQ(scan_calendar(named, false, NO_LOG)->item_count, 1);
    EXPECT_EQ(scan_calendar(unnamed, false, NO_LOG)->display_name, "Holidays 2024");
    EXPECT_EQ(scan_calendar(unnamed, false, NO_LOG)->item_count, 0);
}

}  // namespace
}  // namespace calyvex::calendar_engine
