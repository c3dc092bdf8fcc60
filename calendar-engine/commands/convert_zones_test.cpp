// Times in the zones real producers write, through every format and back through independent readers: zone rules
// that name hours, minutes, seconds, year days or week numbers, TZIDs with blanks around them, Windows zone ids and
// display names, and dates that do not exist.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "calendar-engine/commands/convert_test_support.h"

namespace calyvex::calendar_engine {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ScratchFolder;

// What each reader gives of an output: "<summary>\t<start>" per item (zone_read_back.py).
const std::vector<std::string> FORMATS = {"ics", "csv", "txt", "eml", "emlx", "mbox", "msg", "pst"};

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string calendar(const std::vector<std::string>& lines) {
    std::string out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Zone tests//EN\r\n";
    for (const auto& line : lines) {
        out += line + "\r\n";
    }
    return out + "END:VCALENDAR\r\n";
}

std::vector<std::string> event(const std::string& summary, const std::string& start) {
    return {"BEGIN:VEVENT", "UID:" + summary, "DTSTAMP:20260101T000000Z", "SUMMARY:" + summary, start, "END:VEVENT"};
}

// A zone at -05:00 in winter and -04:00 in summer whose two rules read `daylight` and `standard`.
std::vector<std::string> eastern_zone(const std::string& tzid, const std::string& daylight,
                                      const std::string& standard) {
    return {"BEGIN:VTIMEZONE",         "TZID:" + tzid,      "BEGIN:STANDARD",
            "DTSTART:16011104T020000", "RRULE:" + standard, "TZOFFSETFROM:-0400",
            "TZOFFSETTO:-0500",        "END:STANDARD",      "BEGIN:DAYLIGHT",
            "DTSTART:16010311T020000", "RRULE:" + daylight, "TZOFFSETFROM:-0500",
            "TZOFFSETTO:-0400",        "END:DAYLIGHT",      "END:VTIMEZONE"};
}

std::vector<std::string> fixed_zone(const std::string& tzid, const std::string& offset) {
    return {"BEGIN:VTIMEZONE",        "TZID:" + tzid,         "BEGIN:STANDARD", "DTSTART:19700101T000000",
            "TZOFFSETFROM:" + offset, "TZOFFSETTO:" + offset, "END:STANDARD",   "END:VTIMEZONE"};
}

std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (auto& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

struct ZoneCase {
    ZoneCase(std::string name, std::string text, std::vector<std::string> starts, bool source_agrees = true,
             std::vector<std::string> errors = {})
        : name(std::move(name)),
          text(std::move(text)),
          starts(std::move(starts)),
          source_agrees(source_agrees),
          errors(std::move(errors)) {}

    std::string name;
    std::string text;
    // "<summary>\t<start>" per item, by summary: what every format must give.
    std::vector<std::string> starts;
    // Whether python3-icalendar reads the same instants from the source itself (it resolves only the file's zones).
    bool source_agrees;
    std::vector<std::string> errors;  // texts that `Errors` must hold, each in one entry
};

void PrintTo(const ZoneCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<ZoneCase> zone_cases() {
    return {
        // The rule a calendar server of a large office suite writes: refused before, so every time was floating.
        {"RulesNamingHourAndMinute",
         calendar(joined({eastern_zone("Office Eastern", "FREQ=YEARLY;BYMINUTE=0;BYHOUR=2;BYDAY=2SU;BYMONTH=3",
                                       "FREQ=YEARLY;BYMINUTE=0;BYHOUR=2;BYDAY=1SU;BYMONTH=11"),
                          event("Summer", "DTSTART;TZID=Office Eastern:20260701T100000"),
                          event("Winter", "DTSTART;TZID=Office Eastern:20260115T100000")})),
         {"Summer\t2026-07-01T14:00:00Z", "Winter\t2026-01-15T15:00:00Z"}},
        {"RulesNamingSeconds",
         calendar(joined({eastern_zone("Seconds", "FREQ=YEARLY;BYSECOND=0;BYDAY=2SU;BYMONTH=3",
                                       "FREQ=YEARLY;BYSECOND=0;BYDAY=1SU;BYMONTH=11"),
                          event("Summer", "DTSTART;TZID=Seconds:20260701T100000"),
                          event("Winter", "DTSTART;TZID=Seconds:20260115T100000")})),
         {"Summer\t2026-07-01T14:00:00Z", "Winter\t2026-01-15T15:00:00Z"}},
        // Day 70 and day 308 of each year: the change moves with leap years, as the rules say.
        {"RulesNamingYearDays",
         calendar(joined({eastern_zone("Year days", "FREQ=YEARLY;BYYEARDAY=70", "FREQ=YEARLY;BYYEARDAY=308"),
                          event("Summer", "DTSTART;TZID=Year days:20260701T100000"),
                          event("Winter", "DTSTART;TZID=Year days:20260115T100000")})),
         {"Summer\t2026-07-01T14:00:00Z", "Winter\t2026-01-15T15:00:00Z"}},
        {"RulesNamingWeekNumbers",
         calendar(joined({eastern_zone("Weeks", "FREQ=YEARLY;BYWEEKNO=11;BYDAY=SU", "FREQ=YEARLY;BYWEEKNO=44;BYDAY=SU"),
                          event("Summer", "DTSTART;TZID=Weeks:20260701T100000"),
                          event("Winter", "DTSTART;TZID=Weeks:20260115T100000")})),
         {"Summer\t2026-07-01T14:00:00Z", "Winter\t2026-01-15T15:00:00Z"}},
        // One blank after the zone's name and after the TZID that names it.
        {"TzidWithBlanksAroundIt",
         calendar(joined({fixed_zone("Zone X ", "+0200"), event("Blank", "DTSTART;TZID=Zone X :20260701T170000")})),
         {"Blank\t2026-07-01T15:00:00Z"}},
        {"WindowsZoneId",
         calendar(joined({event("New York", "DTSTART;TZID=Eastern Standard Time:20260701T133000")})),
         {"New York\t2026-07-01T17:30:00Z"},
         false},
        // The display names a web mail server writes without any VTIMEZONE: two meetings at 13:30 their time.
        {"WindowsDisplayNames",
         calendar(
             joined({event("New York", "DTSTART;TZID=\"(UTC-05:00) Eastern Time (US & Canada)\":20260701T133000"),
                     event("Sydney", "DTSTART;TZID=\"(GMT+10:00) Canberra, Melbourne, Sydney\":20260701T133000")})),
         {"New York\t2026-07-01T17:30:00Z", "Sydney\t2026-07-01T03:30:00Z"},
         false},
        {"WindowsDisplayNameNotPublished",
         calendar(joined({event("Nowhere", "DTSTART;TZID=\"(UTC+03:30) Nowhere Town\":20260701T120000")})),
         {"Nowhere\t2026-07-01T08:30:00Z"},
         false,
         {"Time zone \"(UTC+03:30) Nowhere Town\" is not a known Windows zone; its times are read at UTC+03:30 all "
          "year"}},
        // The file's own zone of a Windows name decides, not the mapping.
        {"OwnZoneOfAWindowsName",
         calendar(joined({fixed_zone("Eastern Standard Time", "-0300"),
                          event("Own", "DTSTART;TZID=Eastern Standard Time:20260701T133000")})),
         {"Own\t2026-07-01T16:30:00Z"}},
    };
}

class ZoneConvert : public ::testing::TestWithParam<ZoneCase> {};

std::string read_starts(const std::string& format, const std::string& output) {
    auto read = testing::run_python({testing::testdata_file("zone_read_back.py"), format, output});
    EXPECT_EQ(read.exit_code, 0) << format << ": " << read.err;
    return read.out;
}

std::string lines_of(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) {
        out += line + "\n";
    }
    return out;
}

TEST_P(ZoneConvert, every_format_gives_the_instants_of_the_zone_and_no_tzid_without_its_zone) {
    const ZoneCase& zone_case = GetParam();
    ScratchFolder scratch;
    const fs::path input = scratch.path() / "zones.ics";
    write_file(input, zone_case.text);
    if (zone_case.source_agrees) {
        EXPECT_EQ(read_starts("source", input.string()), lines_of(zone_case.starts)) << "python3-icalendar's reading";
    }
    for (const auto& format : FORMATS) {
        const fs::path out_dir = scratch.path() / format;
        auto run = testing::run_engine(testing::convert_arguments(input.string(), format, out_dir.string()),
                                       scratch.path() / "appdata");
        ASSERT_EQ(run.exit_code, 0) << format << ": " << run.out;
        const json answer = testing::answer_of(run);
        const bool single =
            format == "ics" || format == "csv" || format == "txt" || format == "mbox" || format == "pst";
        const std::string output = (out_dir / (single ? "zones." + format : "zones")).string();
        EXPECT_EQ(read_starts(format, output), lines_of(zone_case.starts)) << format;
        for (const auto& error : zone_case.errors) {
            const std::string text = answer["Errors"].dump();
            EXPECT_NE(text.find(json(error).dump().substr(1, json(error).dump().size() - 2)), std::string::npos)
                << format << ": " << text;
        }
        if (zone_case.errors.empty()) {
            EXPECT_EQ(answer["Errors"], json::array()) << format;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, ZoneConvert, ::testing::ValuesIn(zone_cases()),
                         [](const ::testing::TestParamInfo<ZoneCase>& info) { return info.param.name; });

// A date that does not exist is left out of every field, said in `Errors` with the item's subject, and the item is
// still written.
TEST(ImpossibleDate, the_item_is_written_without_the_field_and_errors_name_it) {
    ScratchFolder scratch;
    const fs::path input = scratch.path() / "zones.ics";
    write_file(input, calendar(joined({event("Day 32", "DTSTART;VALUE=DATE:20171032"),
                                       event("Hour 25", "DTSTART:20170101T250000Z")})));
    for (const std::string format : {"csv", "txt", "msg"}) {
        const fs::path out_dir = scratch.path() / format;
        auto run = testing::run_engine(testing::convert_arguments(input.string(), format, out_dir.string()),
                                       scratch.path() / "appdata");
        ASSERT_EQ(run.exit_code, 0) << format << ": " << run.out;
        const json answer = testing::answer_of(run);
        EXPECT_EQ(answer["TotalConverted"], 2) << format;
        const std::string errors = answer["Errors"].dump();
        // Each problem names its item by its subject, then its id.
        for (const std::string problem :
             {"Day 32 (", "): DTSTART 20171032 is not a real date or time; the field is left out", "Hour 25 (",
              "): DTSTART 20170101T250000Z is not a real date or time"}) {
            EXPECT_NE(errors.find(problem), std::string::npos) << format << ": " << errors;
        }
        const bool single = format != "msg";
        const std::string output = (out_dir / (single ? "zones." + format : "zones")).string();
        EXPECT_EQ(read_starts(format, output), "Day 32\tnone\nHour 25\tnone\n") << format;
    }
}

// MSG and PST carry the zone of an item's times as the published appointment format lays it out, so that a reader's
// mail program, in whatever zone, lays a series out by the zone's own rule: a weekly 09:00 in Berlin stays 09:00
// Berlin time on both sides of the change to summer time. Floating and all-day items carry none.
TEST(ZoneDefinition, msg_and_pst_carry_the_zone_and_a_series_keeps_its_wall_time_across_the_change) {
    ScratchFolder scratch;
    const fs::path input = scratch.path() / "zones.ics";
    write_file(input,
               calendar(joined({{"BEGIN:VEVENT", "UID:weekly", "DTSTAMP:20260101T000000Z", "SUMMARY:Berlin weekly",
                                 "DTSTART;TZID=Europe/Berlin:20260316T090000",
                                 "DTEND;TZID=Europe/Berlin:20260316T100000", "RRULE:FREQ=WEEKLY;COUNT=4", "END:VEVENT"},
                                event("Sydney", "DTSTART;TZID=Australia/Sydney:20260701T133000"),
                                event("Floating", "DTSTART:20260316T090000"),
                                event("All day", "DTSTART;VALUE=DATE:20260316")})));
    const std::string berlin = "Berlin weekly\tzone W. Europe Standard Time -60 -60 3/5-SU 02:00 10/5-SU 03:00\n";
    const std::string sydney = "Sydney\tzone AUS Eastern Standard Time -600 -60 10/1-SU 02:00 4/1-SU 03:00\n";
    const std::string series =
        "Berlin weekly\t2026-03-16T08:00:00Z\nBerlin weekly\t2026-03-23T08:00:00Z\n"
        "Berlin weekly\t2026-03-30T07:00:00Z\nBerlin weekly\t2026-04-06T07:00:00Z\n";
    for (const std::string format : {"msg", "pst"}) {
        const fs::path out_dir = scratch.path() / format;
        auto run = testing::run_engine(testing::convert_arguments(input.string(), format, out_dir.string()),
                                       scratch.path() / "appdata");
        ASSERT_EQ(run.exit_code, 0) << format << ": " << run.out;
        const std::string output = (out_dir / (format == "pst" ? "zones.pst" : "zones")).string();
        const std::string described = format == "msg" ? "Berlin weekly\tdescription Europe/Berlin\n" : "";
        const std::string sydney_described = format == "msg" ? "Sydney\tdescription Australia/Sydney\n" : "";
        EXPECT_EQ(read_starts(format + "-zones", output), "All day\tno zone\n" + series + described + berlin +
                                                              "Floating\tno zone\n" + sydney_described + sydney)
            << format;
    }
}

}  // namespace
}  // namespace calyvex::calendar_engine
