// The appointment recurrence blob: the fields of the published pattern for the rules it can hold, with their deleted
// and added single dates, and nothing for what it cannot hold.

#include "calendar-engine/writers/mapi/recurrence_pattern.h"

#include <gtest/gtest.h>

#include <array>
#include <ctime>
#include <optional>
#include <utility>

namespace calyvex::calendar_engine::writers::mapi {
namespace {

std::int64_t wall(int year, int month, int day, int hour = 0, int minute = 0) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    return static_cast<std::int64_t>(timegm(&parts));
}

std::uint32_t minutes_since_1601(std::int64_t unix_seconds) {
    return static_cast<std::uint32_t>((unix_seconds + 11644473600LL) / 60);
}

// The fixed fields of a blob, read by their offsets in the published layout.
struct Fields {
    std::uint16_t frequency, pattern_type;
    std::uint32_t first_date_time, period;
    std::vector<std::uint32_t> specific;
    std::uint32_t end_type, occurrences, first_weekday, start_date, end_date, start_offset, end_offset;
    std::vector<std::uint32_t> deleted = {}, modified = {};
    // Start, end and original start of each exception, in minutes since 1601.
    std::vector<std::array<std::uint32_t, 3>> exceptions = {};
    // What each exception overrides, its texts in both forms (UTF-16LE in the extended record), and its change
    // highlight.
    struct Overrides {
        std::uint16_t flags = 0;
        std::string subject, location, wide_subject, wide_location;
        std::uint32_t changed = 0;
    };
    std::vector<Overrides> overrides = {};
};

Fields read_fields(const std::string& blob) {
    std::size_t at = 0;
    auto u16 = [&] {
        std::uint16_t value = static_cast<unsigned char>(blob.at(at)) | static_cast<unsigned char>(blob.at(at + 1))
                                                                            << 8;
        at += 2;
        return value;
    };
    auto u32 = [&] {
        std::uint32_t low = u16();
        return low | static_cast<std::uint32_t>(u16()) << 16;
    };
    Fields f{};
    EXPECT_EQ(u16(), 0x3004);
    EXPECT_EQ(u16(), 0x3004);
    f.frequency = u16();
    f.pattern_type = u16();
    EXPECT_EQ(u16(), 0);  // Gregorian
    f.first_date_time = u32();
    f.period = u32();
    EXPECT_EQ(u32(), 0u);  // sliding
    const int specific = f.pattern_type == 0 ? 0 : f.pattern_type == 3 ? 2 : 1;
    for (int i = 0; i < specific; ++i) {
        f.specific.push_back(u32());
    }
    f.end_type = u32();
    f.occurrences = u32();
    f.first_weekday = u32();
    for (std::uint32_t n = u32(); n > 0; --n) {
        f.deleted.push_back(u32());
    }
    for (std::uint32_t n = u32(); n > 0; --n) {
        f.modified.push_back(u32());
    }
    f.start_date = u32();
    f.end_date = u32();
    EXPECT_EQ(u32(), 0x3006u);
    EXPECT_EQ(u32(), 0x3009u);
    f.start_offset = u32();
    f.end_offset = u32();
    auto text = [&](std::size_t bytes) {
        std::string value = blob.substr(at, bytes);
        at += bytes;
        return value;
    };
    const std::uint16_t exceptions = u16();
    for (int i = 0; i < exceptions; ++i) {
        const std::uint32_t start = u32();
        const std::uint32_t end = u32();
        f.exceptions.push_back({start, end, u32()});
        Fields::Overrides& overrides = f.overrides.emplace_back();
        overrides.flags = u16();
        EXPECT_EQ(overrides.flags & ~0x0011, 0);  // a subject, a location, or nothing but the time
        for (auto [flag, field] : {std::pair{0x0001, &overrides.subject}, std::pair{0x0010, &overrides.location}}) {
            if (overrides.flags & flag) {
                const std::uint16_t length = u16();
                const std::uint16_t characters = u16();
                EXPECT_EQ(length, characters + 1);
                *field = text(characters);
            }
        }
    }
    EXPECT_EQ(u32(), 0u);  // reserved block 1
    for (int i = 0; i < exceptions; ++i) {
        Fields::Overrides& overrides = f.overrides[i];
        EXPECT_EQ(u32(), 4u);  // change highlight size, then its value
        overrides.changed = u32();
        EXPECT_EQ(u32(), 0u);  // reserved block of the extended exception
        if (overrides.flags != 0) {
            EXPECT_EQ(u32(), f.exceptions[i][0]);  // the times again
            EXPECT_EQ(u32(), f.exceptions[i][1]);
            EXPECT_EQ(u32(), f.exceptions[i][2]);
            for (auto [flag, field] :
                 {std::pair{0x0001, &overrides.wide_subject}, std::pair{0x0010, &overrides.wide_location}}) {
                if (overrides.flags & flag) {
                    *field = text(2u * u16());
                }
            }
            EXPECT_EQ(u32(), 0u);  // second reserved block
        }
    }
    EXPECT_EQ(u32(), 0u);  // reserved block 2
    EXPECT_EQ(at, blob.size());
    return f;
}

struct PatternCase {
    std::string rule;
    std::int64_t start, end;
    Fields expected;
};

TEST(RecurrencePattern, rules_the_pattern_can_hold_give_its_fields) {
    const std::uint32_t never = 0x5AE980DF;
    const PatternCase cases[] = {
        // Every other day until the 10th: five occurrences; the first date is counted modulo the period.
        {"FREQ=DAILY;INTERVAL=2;UNTIL=20240510T235959Z",
         wall(2024, 5, 2, 8),
         wall(2024, 5, 2, 9),
         {0x200A,
          0,
          minutes_since_1601(wall(2024, 5, 2)) % 2880,
          2880,
          {},
          0x2021,
          5,
          1,
          minutes_since_1601(wall(2024, 5, 2)),
          minutes_since_1601(wall(2024, 5, 10)),
          480,
          540}},
        // Tuesdays and Thursdays, ten times: 1601-01-01 was a Monday, so a week from Monday starts at 0.
        {"FREQ=WEEKLY;BYDAY=TU,TH;COUNT=10",
         wall(2024, 5, 7, 9),
         wall(2024, 5, 7, 10),
         {0x200B,
          1,
          0,
          1,
          {0x14},
          0x2022,
          10,
          1,
          minutes_since_1601(wall(2024, 5, 7)),
          minutes_since_1601(wall(2024, 6, 6)),
          540,
          600}},
        // The second Tuesday of every third month, for ever: May 2024 is month 5080 since 1601, 1 modulo 3.
        {"FREQ=MONTHLY;INTERVAL=3;BYDAY=2TU",
         wall(2024, 5, 14, 18, 30),
         wall(2024, 5, 14, 20),
         {0x200C, 3, 31 * 1440, 3, {0x04, 2}, 0x2023, 10, 1, minutes_since_1601(wall(2024, 5, 14)), never, 1110, 1200}},
        // The last weekday of the month, Sunday as the week's first day.
        {"FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=3;WKST=SU",
         wall(2024, 5, 31, 16),
         wall(2024, 5, 31, 17),
         {0x200C,
          3,
          0,
          1,
          {0x3E, 5},
          0x2022,
          3,
          0,
          minutes_since_1601(wall(2024, 5, 31)),
          minutes_since_1601(wall(2024, 7, 31)),
          960,
          1020}},
        // Every weekday morning for ever: never expanded, so no bound cuts it.
        {"FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR",
         wall(2024, 5, 6, 7),
         wall(2024, 5, 6, 7, 30),
         {0x200B, 1, 0, 1, {0x3E}, 0x2023, 10, 1, minutes_since_1601(wall(2024, 5, 6)), never, 420, 450}},
        // "Every weekday" written as a daily rule is the weekly pattern of those days.
        {"FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR;COUNT=7",
         wall(2024, 5, 6, 7),
         wall(2024, 5, 6, 8),
         {0x200B,
          1,
          0,
          1,
          {0x3E},
          0x2022,
          7,
          1,
          minutes_since_1601(wall(2024, 5, 6)),
          minutes_since_1601(wall(2024, 5, 14)),
          420,
          480}},
        // Every 25 December, all day: a year is twelve months, and December 1601 began 334 days in.
        {"FREQ=YEARLY;BYMONTH=12;BYMONTHDAY=25",
         wall(2024, 12, 25),
         wall(2024, 12, 26),
         {0x200D, 2, 334 * 1440, 12, {25}, 0x2023, 10, 1, minutes_since_1601(wall(2024, 12, 25)), never, 0, 1440}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        auto blob = appointment_recurrence_blob(c.rule, c.start, c.end);
        ASSERT_TRUE(blob.has_value());
        const Fields got = read_fields(*blob);
        EXPECT_EQ(got.frequency, c.expected.frequency);
        EXPECT_EQ(got.pattern_type, c.expected.pattern_type);
        EXPECT_EQ(got.first_date_time, c.expected.first_date_time);
        EXPECT_EQ(got.period, c.expected.period);
        EXPECT_EQ(got.specific, c.expected.specific);
        EXPECT_EQ(got.end_type, c.expected.end_type);
        EXPECT_EQ(got.occurrences, c.expected.occurrences);
        EXPECT_EQ(got.first_weekday, c.expected.first_weekday);
        EXPECT_EQ(got.start_date, c.expected.start_date);
        EXPECT_EQ(got.end_date, c.expected.end_date);
        EXPECT_EQ(got.start_offset, c.expected.start_offset);
        EXPECT_EQ(got.end_offset, c.expected.end_offset);
        EXPECT_EQ(recurrence_type_of(*blob), c.expected.frequency - 0x200A + 1);
    }
}

TEST(RecurrencePattern, deleted_and_added_dates_become_deleted_instances_and_exceptions_of_their_own_days) {
    // Mondays at 09:00 for an hour, ten times; 13 and 27 May are left out, and Wednesday 15 May at 14:00 added.
    const auto blob = appointment_recurrence_blob("FREQ=WEEKLY;COUNT=10", wall(2024, 5, 6, 9), wall(2024, 5, 6, 10),
                                                  {wall(2024, 5, 27, 9), wall(2024, 5, 13, 9), wall(2024, 5, 13, 9)},
                                                  {wall(2024, 5, 15, 14)});
    ASSERT_TRUE(blob.has_value());
    const Fields got = read_fields(*blob);
    // Ascending and once each; the added day's instance counts as deleted, and comes back modified.
    EXPECT_EQ(got.deleted,
              (std::vector<std::uint32_t>{minutes_since_1601(wall(2024, 5, 13)), minutes_since_1601(wall(2024, 5, 15)),
                                          minutes_since_1601(wall(2024, 5, 27))}));
    EXPECT_EQ(got.modified, std::vector<std::uint32_t>{minutes_since_1601(wall(2024, 5, 15))});
    ASSERT_EQ(got.exceptions.size(), 1u);
    EXPECT_EQ(got.exceptions[0], (std::array<std::uint32_t, 3>{minutes_since_1601(wall(2024, 5, 15, 14)),
                                                               minutes_since_1601(wall(2024, 5, 15, 15)),
                                                               minutes_since_1601(wall(2024, 5, 15, 9))}));
    EXPECT_EQ(got.occurrences, 10u);       // the count is the rule's; the deleted ones are among it
    EXPECT_EQ(got.overrides[0].flags, 0);  // an added date overrides nothing of the series but its time
    EXPECT_EQ(got.overrides[0].changed, 0u);

    // An occurrence moved to another time of its own day: deleted by EXDATE and added back by RDATE.
    const auto moved = appointment_recurrence_blob("FREQ=DAILY;COUNT=3", wall(2024, 5, 6, 9), wall(2024, 5, 6, 10),
                                                   {wall(2024, 5, 7, 9)}, {wall(2024, 5, 7, 17)});
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(read_fields(*moved).modified, std::vector<std::uint32_t>{minutes_since_1601(wall(2024, 5, 7))});

    // What would take the place of an occurrence that stays, or of another added date, has no place in the pattern.
    struct Refused {
        const char* why;
        std::vector<std::int64_t> deleted, added;
    };
    const Refused refused[] = {
        {"a day that meets anyway", {}, {wall(2024, 5, 7, 17)}},
        {"the first day", {}, {wall(2024, 5, 6, 17)}},
        {"two added starts on one day", {}, {wall(2024, 5, 20, 8), wall(2024, 5, 20, 18)}},
    };
    for (const auto& r : refused) {
        EXPECT_FALSE(appointment_recurrence_blob("FREQ=DAILY;COUNT=3", wall(2024, 5, 6, 9), wall(2024, 5, 6, 10),
                                                 r.deleted, r.added)
                         .has_value())
            << r.why;
    }
}

TEST(RecurrencePattern, moved_occurrences_become_exceptions_with_their_times_and_the_texts_they_change) {
    // Mondays at 09:00 for an hour, six times. The second goes to Tuesday 15:00 under another subject; the fourth
    // stays on its day, later, in another place; one after the series' end, one on an excluded day and a second for
    // the fourth's day have no occurrence to replace.
    std::vector<MovedOccurrence> moved{
        {.original_local = wall(2024, 3, 11, 9),
         .start_local = wall(2024, 3, 12, 15),
         .end_local = wall(2024, 3, 12, 16, 15),
         .subject = "Review \xe2\x86\x92 Tuesday",  // an arrow: no 8-bit character
         .location = std::nullopt},
        {.original_local = wall(2024, 3, 25, 9),
         .start_local = wall(2024, 3, 25, 11),
         .end_local = wall(2024, 3, 25, 12),
         .subject = std::nullopt,
         .location = "Caf\xc3\xa9"},
        {wall(2024, 4, 15, 9), wall(2024, 4, 15, 9), wall(2024, 4, 15, 10), "late", std::nullopt},
        {wall(2024, 4, 1, 9), wall(2024, 4, 1, 10), wall(2024, 4, 1, 11), std::nullopt, std::nullopt},
        {wall(2024, 3, 25, 9), wall(2024, 3, 25, 14), wall(2024, 3, 25, 15), std::nullopt, std::nullopt},
    };
    std::vector<bool> placed;
    const auto blob = appointment_recurrence_blob("FREQ=WEEKLY;COUNT=6", wall(2024, 3, 4, 9), wall(2024, 3, 4, 10),
                                                  {wall(2024, 4, 1, 9)}, {}, std::nullopt, moved, &placed);
    ASSERT_TRUE(blob.has_value());
    EXPECT_EQ(placed, (std::vector<bool>{true, true, false, false, false}));
    const Fields got = read_fields(*blob);
    // Each moved day's instance counts as deleted; the days of the new starts are the modified ones.
    EXPECT_EQ(got.deleted,
              (std::vector<std::uint32_t>{minutes_since_1601(wall(2024, 3, 11)), minutes_since_1601(wall(2024, 3, 25)),
                                          minutes_since_1601(wall(2024, 4, 1))}));
    EXPECT_EQ(got.modified, (std::vector<std::uint32_t>{minutes_since_1601(wall(2024, 3, 12)),
                                                        minutes_since_1601(wall(2024, 3, 25))}));
    ASSERT_EQ(got.exceptions.size(), 2u);
    EXPECT_EQ(got.exceptions[0], (std::array<std::uint32_t, 3>{minutes_since_1601(wall(2024, 3, 12, 15)),
                                                               minutes_since_1601(wall(2024, 3, 12, 16, 15)),
                                                               minutes_since_1601(wall(2024, 3, 11, 9))}));
    EXPECT_EQ(got.exceptions[1][2], minutes_since_1601(wall(2024, 3, 25, 9)));
    const Fields::Overrides& renamed = got.overrides[0];
    EXPECT_EQ(renamed.flags, 0x0001);
    EXPECT_EQ(renamed.subject, "Review ? Tuesday");
    EXPECT_EQ(renamed.wide_subject, std::string("R\0e\0v\0i\0e\0w\0 \0\x92\x21 \0T\0u\0e\0s\0d\0a\0y\0", 32));
    EXPECT_EQ(renamed.changed, 0x13u);  // start, end and subject
    const Fields::Overrides& relocated = got.overrides[1];
    EXPECT_EQ(relocated.flags, 0x0010);
    EXPECT_EQ(relocated.location, "Caf\xe9");
    EXPECT_EQ(relocated.wide_location, std::string("C\0a\0f\0\xe9\0", 8));
    EXPECT_EQ(relocated.changed, 0x0Bu);  // start, end and location

    // A rule the pattern cannot hold places none of them.
    std::vector<bool> none;
    EXPECT_FALSE(appointment_recurrence_blob("FREQ=WEEKLY;BYSETPOS=1;BYDAY=MO,TU", wall(2024, 3, 4, 9),
                                             wall(2024, 3, 4, 10), {}, {}, std::nullopt, moved, &none)
                     .has_value());
}

TEST(RecurrencePattern, rules_beyond_the_pattern_give_nothing) {
    for (const char* rule :
         {"FREQ=HOURLY;COUNT=5", "FREQ=DAILY;INTERVAL=2;BYDAY=MO,FR", "FREQ=WEEKLY;BYDAY=1MO",
          "FREQ=MONTHLY;BYMONTHDAY=1,15", "FREQ=DAILY;BYHOUR=9,17", "FREQ=YEARLY;BYMONTH=1,7",
          "FREQ=MONTHLY;BYDAY=MO;BYSETPOS=1,2", "FREQ=YEARLY;BYWEEKNO=20", "FREQ=DAILY;COUNT=100000", "not a rule"}) {
        EXPECT_FALSE(appointment_recurrence_blob(rule, wall(2024, 5, 6, 9), wall(2024, 5, 6, 10)).has_value()) << rule;
    }
}

// A UTC UNTIL read against the wall-clock times the pattern counts in ends a series east of UTC early: one whose
// UNTIL is its last start loses that occurrence, and one whose UNTIL is its first start loses its pattern. Given in
// the start's wall clock, it ends where the source says.
TEST(RecurrencePattern, a_utc_until_ends_the_pattern_at_the_last_start_in_the_series_own_zone) {
    const std::int64_t start = wall(2024, 5, 6, 9);  // 07:00 UTC in a zone two hours east of it
    const std::string four_weeks = "FREQ=WEEKLY;UNTIL=20240527T070000Z";
    const auto early = appointment_recurrence_blob(four_weeks, start, start + 3600);
    ASSERT_TRUE(early.has_value());
    EXPECT_EQ(read_fields(*early).occurrences, 3u) << "the rule's own UNTIL, read as wall-clock time";
    const auto kept = appointment_recurrence_blob(four_weeks, start, start + 3600, {}, {}, wall(2024, 5, 27, 9));
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(read_fields(*kept).occurrences, 4u);
    EXPECT_EQ(read_fields(*kept).end_date, minutes_since_1601(wall(2024, 5, 27)));

    const std::string one_start = "FREQ=MONTHLY;UNTIL=20240506T070000Z";
    EXPECT_FALSE(appointment_recurrence_blob(one_start, start, start + 3600).has_value());
    const auto single = appointment_recurrence_blob(one_start, start, start + 3600, {}, {}, start);
    ASSERT_TRUE(single.has_value());
    EXPECT_EQ(read_fields(*single).occurrences, 1u);
}

// A task's pattern is the appointment's without the part that follows its dates.
TEST(RecurrencePattern, a_task_recurrence_is_the_shared_part_of_the_appointment_pattern) {
    const std::int64_t start = wall(2024, 12, 15, 9);
    const auto task = task_recurrence_blob("FREQ=YEARLY;BYMONTH=12;COUNT=3", start);
    const auto appointment = appointment_recurrence_blob("FREQ=YEARLY;BYMONTH=12;COUNT=3", start, start);
    ASSERT_TRUE(task.has_value());
    ASSERT_TRUE(appointment.has_value());
    EXPECT_EQ(*task, appointment->substr(0, task->size()));
    EXPECT_EQ(appointment->substr(task->size(), 8), std::string("\x06\x30\0\0\x09\x30\0\0", 8));
    EXPECT_FALSE(task_recurrence_blob("FREQ=HOURLY;COUNT=3", start).has_value());
}

}  // namespace
}  // namespace calyvex::calendar_engine::writers::mapi
