// The texts of a printed page: recurrence rules in words, times with their zones, and which fields a page shows.

#include <gtest/gtest.h>

#include "calendar-engine/writers/page_fields.h"
#include "calendar-engine/writers/text/recurrence_words.h"

namespace calyvex::calendar_engine::writers {
namespace {

// Each case pairs an RRULE value with the English text expected for it. The cases cover intervals,
// a COUNT of one or two said as "once" or "twice", ordinal BYDAY prefixes such as -1SU and 2SU,
// BYSETPOS, and UNTIL given as a date or as a UTC date-time. The lowercase rule shows that keys
// are matched regardless of case.
TEST(RecurrenceInWords, says_the_rule_as_a_person_would) {
    struct Case {
        std::string rule;
        std::string words;
    };
    const Case cases[] = {
        {"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO;COUNT=10", "Every 2 weeks on Monday, 10 times"},
        {"FREQ=YEARLY;INTERVAL=1", "Every year"},
        {"FREQ=DAILY;COUNT=1", "Every day, once"},
        {"FREQ=WEEKLY;BYDAY=MO,WE,FR;UNTIL=20240630T215959Z",
         "Every week on Monday, Wednesday and Friday, until 30 June 2024, 21:59 UTC"},
        {"FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU", "Every year in March on the last Sunday"},
        {"FREQ=YEARLY;INTERVAL=1;BYDAY=2SU;BYMONTH=3", "Every year in March on the 2nd Sunday"},
        {"FREQ=MONTHLY;BYMONTHDAY=1,15", "Every month on the 1st and 15th"},
        {"FREQ=MONTHLY;BYMONTHDAY=-1", "Every month on the last day"},
        {"FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1",
         "Every month on the last of Monday, Tuesday, Wednesday, Thursday and Friday"},
        {"FREQ=YEARLY;UNTIL=20050420", "Every year, until 20 April 2005"},
        {"FREQ=YEARLY;WKST=MO;COUNT=2", "Every year, twice"},
        {"freq=daily;interval=3", "Every 3 days"},
        // What the words do not cover is kept as written; a rule without a frequency is given back whole.
        {"FREQ=HOURLY;BYHOUR=9,17", "Every hour (BYHOUR=9,17)"},
        {"FREQ=WEEKLY;BYDAY=XX", "Every week (BYDAY=XX)"},
        {"COUNT=3", "COUNT=3"},
        {"", ""},
    };
    // All cases share one test, so the rule is streamed into the failure message to name the case
    // that failed.
    for (const auto& c : cases) {
        EXPECT_EQ(recurrence_in_words(c.rule), c.words) << c.rule;
    }
}

// when_text takes the start and end as ISO 8601 text, an all-day flag and a zone id. The expected
// strings name the zone with its UTC offset when an id is given, show "UTC" for a Z suffix and
// show "local time" when there is no offset.
TEST(WhenText, gives_day_date_times_and_the_zone) {
    struct Case {
        std::string start;
        std::string end;
        bool all_day;
        std::string zone_id;
        std::string text;
    };
    // An end on another day repeats its weekday and date. An end whose offset differs from the
    // start's gets its own offset. Text that does not parse as a time is returned unchanged.
    const Case cases[] = {
        {"2024-05-06T10:00:00+03:00", "2024-05-06T11:30:00+03:00", false, "Europe/Moscow",
         "Monday, 6 May 2024, 10:00 \u2013 11:30 (Europe/Moscow, UTC+03:00)"},
        {"2024-05-02T08:15:30Z", "", false, "", "Thursday, 2 May 2024, 08:15 (UTC)"},
        {"2024-05-02T23:00:00Z", "2024-05-03T01:00:00Z", false, "",
         "Thursday, 2 May 2024, 23:00 \u2013 Friday, 3 May 2024, 01:00 (UTC)"},
        {"2024-05-02T09:00:00", "2024-05-02T10:00:00", false, "",
         "Thursday, 2 May 2024, 09:00 \u2013 10:00 (local time)"},
        {"2024-05-02T09:00:00+02:00", "2024-05-02T12:00:00-04:00", false, "Europe/Berlin",
         "Thursday, 2 May 2024, 09:00 (Europe/Berlin, UTC+02:00) \u2013 12:00 (UTC-04:00)"},
        // All-day ends are exclusive: one day shows alone, several show their last day.
        {"2024-05-10T00:00:00", "2024-05-11T00:00:00", true, "", "Friday, 10 May 2024 (all day)"},
        {"2024-05-10T00:00:00", "2024-05-12T00:00:00", true, "",
         "Friday, 10 May 2024 \u2013 Saturday, 11 May 2024 (all day)"},
        {"2024-12-31T00:00:00", "2025-01-02T00:00:00", true, "",
         "Tuesday, 31 December 2024 \u2013 Wednesday, 1 January 2025 (all day)"},
        {"2024-02-29T00:00:00", "", true, "", "Thursday, 29 February 2024 (all day)"},
        // Before 1970 the day numbers are negative.
        {"1960-02-28T00:00:00", "1960-03-02T00:00:00", true, "",
         "Sunday, 28 February 1960 \u2013 Tuesday, 1 March 1960 (all day)"},
        {"not a time", "", false, "", "not a time"},
    };
    // The start alone labels a failure, since no two cases share one.
    for (const auto& c : cases) {
        EXPECT_EQ(when_text(c.start, c.end, c.all_day, c.zone_id), c.text) << c.start;
    }
}

// page_fields turns an ItemToWrite into a heading, label and value rows, description paragraphs
// and attachment names. Here the item has no subject, so the heading falls back to "(no subject)".
TEST(PageFields, shows_only_fields_with_values_in_page_order) {
    CalendarItem item;
    item.component_type = "VTODO";
    item.start = "2024-05-02T08:00:00Z";
    item.end = "2024-05-03T17:00:00Z";  // a to-do's end is its due time, shown as Due
    item.due = "2024-05-03T17:00:00Z";
    item.location = "Room 1";
    // The semicolon-separated attendees come back one per line in the Attendees row.
    item.to = "Ann <ann@example.com>; bob@example.com";
    item.recurrence = "FREQ=DAILY;COUNT=2";
    item.status = "NEEDS-ACTION";
    // Each newline splits a paragraph, so the blank line between "First" and "Third" survives as
    // an empty paragraph: three entries in all.
    item.description = "First\n\nThird";
    item.attachments = {
        {"notes.txt", "text/plain", "", 3, false}, {"", "image/png", "", 3, false}, {"left-out.bin", "", "", 3, false}};
    const std::string raw =
        "BEGIN:VTODO\r\nDTSTART:20240502T080000Z\r\nDUE;VALUE=DATE-TIME:20240503T170000Z\r\nEND:VTODO\r\n";
    ItemToWrite written{item, raw, 1, "0001_untitled_2024-05-02", {"abc", "abc"}, {0, 1}, nullptr};

    const PageFields fields = page_fields(written);
    EXPECT_EQ(fields.heading, "(no subject)");
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& row : fields.rows) {
        rows.emplace_back(row.label, row.value);
    }
    // Rows follow a fixed page order, not the order the item's fields were set in. The status
    // keyword is given in words. The to-do's end shows only as Due, and the When row has no end
    // time.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"When", "Thursday, 2 May 2024, 08:00 (UTC)"},
        {"Due", "Friday, 3 May 2024, 17:00 (UTC)"},
        {"Where", "Room 1"},
        {"Attendees", "Ann <ann@example.com>\nbob@example.com"},
        {"Repeats", "Every day, twice"},
        {"Status", "Needs action"},
    };
    // Comparing whole vectors checks the order of the rows as well as their contents. It also
    // checks that no field without a value got a row of its own.
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(fields.description, (std::vector<std::string>{"First", "", "Third"}));
    // Only carried attachments are named; one without a name of its own gets the name it is saved under.
    EXPECT_EQ(fields.attachments, (std::vector<std::string>{"notes.txt", "attachment-2"}));
}

}  // namespace
}  // namespace calyvex::calendar_engine::writers
