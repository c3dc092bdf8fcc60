// The faults an outside fuzzing run found, each with its smallest trigger: every run answers in time with one JSON
// answer, right output or a clear item error, and libical's own messages never reach the engine's stderr.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "calendar-engine/test_support.h"
#include "platform/utf8.h"

namespace calyvex::calendar_engine {
namespace {

using nlohmann::json;
using testing::ChildRun;
using testing::crlf;
using testing::ScratchFolder;

// Each line gets CRLF, including the closing END:VCALENDAR.
std::string calendar(const std::vector<std::string>& lines) {
    std::string out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    for (const auto& line : lines) {
        out += line + "\r\n";
    }
    return out + "END:VCALENDAR\r\n";
}

// The extra lines go before END:VEVENT, so they stay inside the event, after a fixed UID, DTSTAMP,
// a UTC start on 2024-01-05 at 10:00 and SUMMARY "Trigger".
std::vector<std::string> event(const std::vector<std::string>& extra) {
    std::vector<std::string> lines{"BEGIN:VEVENT", "UID:trigger", "DTSTAMP:20240101T000000Z",
                                   "DTSTART:20240105T100000Z", "SUMMARY:Trigger"};
    lines.insert(lines.end(), extra.begin(), extra.end());
    lines.push_back("END:VEVENT");
    return lines;
}

// The generator is called with indices 0 to count-1, in that order.
std::vector<std::string> many(int count, const std::function<std::string(int)>& line) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        lines.push_back(line(i));
    }
    return lines;
}

// `a` is taken by value, so the caller's vector stays unchanged.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Only the DAYLIGHT rule takes the given RRULE; the STANDARD rule is a fixed yearly last Sunday of
// October. ZONED_EVENT points at this TZID.
std::vector<std::string> zone_with_rule(const std::string& rule) {
    return {"BEGIN:VTIMEZONE",
            "TZID:Fuzzed",
            "BEGIN:DAYLIGHT",
            "DTSTART:19700329T020000",
            "RRULE:" + rule,
            "TZOFFSETFROM:+0100",
            "TZOFFSETTO:+0200",
            "END:DAYLIGHT",
            "BEGIN:STANDARD",
            "DTSTART:19701025T030000",
            "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU",
            "TZOFFSETFROM:+0200",
            "TZOFFSETTO:+0100",
            "END:STANDARD",
            "END:VTIMEZONE"};
}

// The attachment is used by one check, which expects its base64 text back unchanged through
// extract-attachment.
const std::vector<std::string> ZONED_EVENT = {"BEGIN:VEVENT",
                                              "UID:zoned",
                                              "DTSTART;TZID=Fuzzed:20240105T100000",
                                              "SUMMARY:Zoned",
                                              "ATTACH;VALUE=BINARY;ENCODING=BASE64;FILENAME=a.txt:eA==",
                                              "END:VEVENT"};

// What one trigger is run through, and what a sound engine answers.
struct Trigger {
    // Used both as the test's name and as the file name under the scratch folder.
    std::string name;
    std::string text;
    // Receives the fixture, so it can run the engine, and the path of the written file.
    std::function<void(class Hardening&, const std::string& path)> check;
};

// Makes gtest print only the name, never the text, which can be megabytes long.
void PrintTo(const Trigger& trigger, std::ostream* out) {
    *out << trigger.name;
}

class Hardening : public ::testing::TestWithParam<Trigger> {
  public:
    // One engine run, bounded: a hang shows as a failure after a minute instead of holding the suite.
    ChildRun engine(const std::vector<std::string>& arguments) {
        // Runs as `timeout 60 <engine> ...`; timeout exits with 124 when the limit is reached, and
        // with 128 plus the signal number when the engine is killed by a signal.
        std::vector<std::string> bounded{"60", testing::engine_path()};
        bounded.insert(bounded.end(), arguments.begin(), arguments.end());
        // APPDATA points inside this test's scratch folder.
        auto run = testing::run_program("/usr/bin/timeout", bounded,
                                        {.extra_env = {"APPDATA=" + (scratch_.path() / "a").string()}});
        EXPECT_NE(run.exit_code, 124) << "no answer within a minute: " << arguments[0];
        EXPECT_LT(run.exit_code, 128) << "the engine died of a signal";
        EXPECT_TRUE(platform::is_valid_utf8(run.err));
        EXPECT_FALSE(run.out.empty());
        // Standard output must be one JSON document, whatever the input.
        EXPECT_TRUE(json::accept(run.out)) << run.out.substr(0, 300);
        // Only the engine's own lines: progress, items, or its one failure line.
        const json parsed = json::parse(run.out, nullptr, false);
        // Empty when the answer has no "Error" field or is not an object, so then no stderr line
        // can match it.
        const std::string error = parsed.is_object() ? parsed.value("Error", std::string()) : std::string();
        std::istringstream lines(run.err);
        for (std::string line; std::getline(lines, line);) {
            // Any other stderr line, such as a libical message, fails here.
            EXPECT_TRUE(line.starts_with("PROGRESS:") || line.starts_with("ITEM:") || (!error.empty() && line == error))
                << line.substr(0, 200);
        }
        return run;
    }
    // A non-JSON answer has already failed in `engine`; parsing it here would throw.
    json answer(const std::vector<std::string>& arguments) { return json::parse(engine(arguments).out); }
    json convert(const std::string& path, const std::string& format, std::vector<std::string> options = {}) {
        // Each format writes to its own folder, out-FORMAT under the scratch folder; the
        // pause-file argument is left empty.
        std::vector<std::string> arguments{"convert", path, format, out(format), "all", "--pause-file", ""};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return answer(arguments);
    }
    std::string out(const std::string& format) { return (scratch_.path() / ("out-" + format)).string(); }
    json only_item(const std::string& path) {
        // Returns an empty object when there is no message, so the callers' field lookups never
        // index an empty array.
        auto items = answer({"extract", path, "0"})["Messages"];
        EXPECT_EQ(items.size(), 1u);
        return items.empty() ? json::object() : items[0];
    }
    std::string output(const std::string& format) {
        // Returns the first regular file the iterator meets, so it is meaningful only when one
        // file was written; it returns an empty string when there is none.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(out(format))) {
            if (entry.is_regular_file()) {
                return testing::read_file(entry.path());
            }
        }
        return {};
    }
    ScratchFolder scratch_;
};

// Matches substrings, so a check can name just the start of an error text.
bool has_error(const json& result, const std::string& text) {
    for (const auto& error : result["Errors"]) {
        if (error.get<std::string>().find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // The search resumes one byte after each hit, so overlaps count: "aa" occurs 3 times in
    // "aaaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// An RDATE line of a thousand ;TZID= parameters and a list of `dates` dates: libical copies the property with all its
// parameters once per date.
std::string parameters_times_dates(int dates) {
    // 999 TZID parameters; with 6000 dates, copying the property once per date would give 999 ×
    // 6000 = 5,994,000 parameters.
    std::string line = "RDATE";
    for (int i = 0; i < 999; ++i) {
        line += ";TZID=Fuzzed";
    }
    line += ":";
    for (int i = 0; i < dates; ++i) {
        line += (i == 0 ? "" : ",") + std::string("19700101T000000");
    }
    return line;
}

// A zone whose four rules each change the offset every day since 1601, then `events` events in it, the first in 9999.
std::vector<std::string> zone_changing_daily_with_events(int events) {
    // Each of the four rules fires on every weekday of every month from its start, 1601-01-01 to
    // 01-04, and every offset is +0100.
    std::vector<std::string> lines{"BEGIN:VTIMEZONE", "TZID:Fuzzed"};
    for (int day = 1; day <= 4; ++day) {
        lines.insert(lines.end(), {"BEGIN:STANDARD", "DTSTART:1601010" + std::to_string(day) + "T000000",
                                   "RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR,SA,SU", "TZOFFSETFROM:+0100",
                                   "TZOFFSETTO:+0100", "END:STANDARD"});
    }
    lines.push_back("END:VTIMEZONE");
    // Only event 0 falls in 9999; the others fall in 2024, so both ends of the span are checked.
    for (int i = 0; i < events; ++i) {
        lines.insert(lines.end(),
                     {"BEGIN:VEVENT", "UID:e" + std::to_string(i),
                      std::string("DTSTART;TZID=Fuzzed:") + (i == 0 ? "9999" : "2024") + "0105T100000", "END:VEVENT"});
    }
    return lines;
}

// A zone of two yearly rules since 1601, as some writers give every zone, and `events` events in it in 9999.
std::vector<std::string> zone_since_1601_with_events_in_9999(int events) {
    // Each event also has an end one hour after its start, so both fields show the zone's offset.
    std::vector<std::string> lines{"BEGIN:VTIMEZONE",
                                   "TZID:Fuzzed",
                                   "BEGIN:STANDARD",
                                   "DTSTART:16011028T030000",
                                   "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU",
                                   "TZOFFSETFROM:+0200",
                                   "TZOFFSETTO:+0100",
                                   "END:STANDARD",
                                   "BEGIN:DAYLIGHT",
                                   "DTSTART:16010325T020000",
                                   "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU",
                                   "TZOFFSETFROM:+0100",
                                   "TZOFFSETTO:+0200",
                                   "END:DAYLIGHT",
                                   "END:VTIMEZONE"};
    for (int i = 0; i < events; ++i) {
        lines.insert(lines.end(), {"BEGIN:VEVENT", "UID:e" + std::to_string(i), "DTSTART;TZID=Fuzzed:99990105T100000",
                                   "DTEND;TZID=Fuzzed:99990105T110000", "END:VEVENT"});
    }
    return lines;
}

// Five mebibytes of words on one line, which no line break ever cuts. Built cheaply: the trigger's text is made
// whenever this test program starts, for any of its tests.
std::string long_description() {
    // 5,242,880 is a multiple of 5, so exactly 1,048,576 copies of "word " fill it; adding "end"
    // reaches SIZE + 3, the reserved size.
    constexpr std::size_t SIZE = 5 * 1024 * 1024;
    std::string text;
    text.reserve(SIZE + 3);
    while (text.size() < SIZE) {
        text += "word ";
    }
    return text + "end";
}

// A whole-year range over 2024; the fixed event start on 2024-01-05 falls inside it.
const std::vector<std::string> DATE_FILTER = {
    "--date-filter-enabled", "true", "--start-date", "2024-01-01", "--end-date", "2024-12-31"};

TEST_P(Hardening, answers_soundly) {
    const Trigger& trigger = GetParam();
    // The trigger text goes to <name>.ics in the scratch folder, and the check runs on that path.
    trigger.check(*this, scratch_.write(trigger.name + ".ics", trigger.text));
}

// The last argument names each instance after its trigger; all the names use only letters and
// digits, as gtest requires.
INSTANTIATE_TEST_SUITE_P(
    Triggers, Hardening,
    ::testing::Values(
        Trigger{"RuleLibicalWouldCrashOn", calendar(event({"RRULE:FREQ=YEARLY;BYWEEKNO=-53"})),
                [](Hardening& t, const std::string& path) {
                    // The event is still converted; the only trace of the unexpanded rule is an
                    // entry in Errors.
                    const json result = t.convert(path, "ICS", DATE_FILTER);
                    EXPECT_EQ(result["TotalConverted"], 1) << "judged by its first occurrence, which is in range";
                    EXPECT_TRUE(has_error(result, "Recurrence not expanded (BYWEEKNO=-53")) << result.dump();
                }},
        Trigger{"MoreRequestStatusesThanLibicalsRing",
                calendar(event(many(2510, [](int i) { return "REQUEST-STATUS:2.0;Success;debug" + std::to_string(i); }))),
                [](Hardening& t, const std::string& path) {
                    // Each format has its own output folder, so the three runs do not mix.
                    for (const std::string format : {"ICS", "EML", "MBOX"}) {
                        const json result = t.convert(path, format);
                        EXPECT_TRUE(has_error(result, "More than 1000 REQUEST-STATUS properties")) << result.dump();
                    }
                }},
        Trigger{"RequestStatusesWithinTheLimitKeepTheirTexts",
                calendar(event(joined(many(1000, [](int i) { return "REQUEST-STATUS:2.0;Success;debug" + std::to_string(i); }),
                                      many(3000, [](int i) { return "ATTENDEE;CN=P" + std::to_string(i) + ":mailto:p@x.test"; })))),
                [](Hardening& t, const std::string& path) {
                    // 1000 statuses are within the limit, and 3000 attendees are added as well;
                    // the item must still convert.
                    EXPECT_EQ(t.convert(path, "ICS")["TotalConverted"], 1);
                    const std::string ics = t.output("ICS");
                    // The checks look for the written form, with a dot after Success, and they
                    // expect both the first index, 0, and the last, 999.
                    EXPECT_EQ(occurrences(ics, "REQUEST-STATUS:2.0;Success.;debug"), 1000u);
                    EXPECT_NE(ics.find("REQUEST-STATUS:2.0;Success.;debug0\r\n"), std::string::npos);
                    EXPECT_NE(ics.find("REQUEST-STATUS:2.0;Success.;debug999\r\n"), std::string::npos);
                }},
        Trigger{"ZoneRepeatingEverySecond", calendar(joined(zone_with_rule("FREQ=SECONDLY"), ZONED_EVENT)),
                [](Hardening& t, const std::string& path) {
                    // The item keeps its start without an offset, and its attachment and
                    // conversion work as usual.
                    const json item = t.only_item(path);
                    EXPECT_EQ(item["Start"], "2024-01-05T10:00:00") << "the refused zone leaves the time floating";
                    EXPECT_EQ(t.answer({"extract-attachment", path, item["Id"], "0"})["Content"], "eA==");
                    EXPECT_EQ(t.convert(path, "ICS")["TotalConverted"], 1);
                }},
        Trigger{"ZoneRepeatingEveryMinute", calendar(joined(zone_with_rule("FREQ=MINUTELY;INTERVAL=1"), ZONED_EVENT)),
                [](Hardening& t, const std::string& path) {
                    EXPECT_EQ(t.only_item(path)["Start"], "2024-01-05T10:00:00");
                    EXPECT_EQ(t.convert(path, "EML", DATE_FILTER)["TotalConverted"], 1);
                }},
        Trigger{"TensOfThousandsOfParametersOnOneLine",
                calendar(event({[] {
                    // 30000 parameters of the form ";P<i>=v" on one property line.
                    std::string line = "X-FUZZ";
                    for (int i = 0; i < 30000; ++i) {
                        line += ";P" + std::to_string(i) + "=v";
                    }
                    return line + ":x";
                }()})),
                [](Hardening& t, const std::string& path) {
                    // The expected subject is empty, and conversion reports the parameter limit as
                    // an error.
                    EXPECT_EQ(t.only_item(path)["Subject"], "");
                    const json result = t.convert(path, "ICS");
                    EXPECT_TRUE(has_error(result, "More than 1000 parameters on one property")) << result.dump();
                }},
        Trigger{"TensOfThousandsOfParametersInAZone",
                calendar(joined({"BEGIN:VTIMEZONE", "TZID:Fuzzed", [] {
                                     std::string line = "X-FUZZ";
                                     for (int i = 0; i < 30000; ++i) {
                                         line += ";P" + std::to_string(i) + "=v";
                                     }
                                     return line + ":x";
                                 }(),
                                 "END:VTIMEZONE"},
                                ZONED_EVENT)),
                [](Hardening& t, const std::string& path) {
                    // A zone holding such a line is refused, so the start stays without an offset.
                    EXPECT_EQ(t.only_item(path)["Start"], "2024-01-05T10:00:00");
                }},
        Trigger{"ParametersCopiedForEveryDateInAZone",
                calendar(joined({"BEGIN:VTIMEZONE", "TZID:Fuzzed", "BEGIN:STANDARD", "DTSTART:19700101T000000",
                                 "TZOFFSETFROM:+0100", "TZOFFSETTO:+0100", parameters_times_dates(6000),
                                 "END:STANDARD", "END:VTIMEZONE"},
                                ZONED_EVENT)),
                [](Hardening& t, const std::string& path) {
                    EXPECT_EQ(t.only_item(path)["Start"], "2024-01-05T10:00:00") << "the refused zone";
                    EXPECT_EQ(t.convert(path, "CSV")["TotalConverted"], 1);
                }},
        Trigger{"ParametersCopiedForEveryDateInAnEvent", calendar(event({parameters_times_dates(6000)})),
                [](Hardening& t, const std::string& path) {
                    // 6000 dates times 999 parameters is far above the 100000 limit named in the
                    // expected error.
                    EXPECT_EQ(t.only_item(path)["Subject"], "");
                    const json result = t.convert(path, "ICS");
                    EXPECT_TRUE(has_error(result, "More than 100000 parameters (each value of a list carries"))
                        << result.dump();
                }},
        Trigger{"ListOfDatesWithinTheLimits",
                calendar(event({"RRULE:FREQ=DAILY;COUNT=5000", [] {
                                    // 3000 values, each of which carries one TZID, stay below
                                    // 100000, so both reading and conversion finish with no
                                    // errors.
                                    std::string line = "EXDATE;TZID=Europe/Berlin:";
                                    for (int i = 0; i < 3000; ++i) {
                                        line += (i == 0 ? "" : ",") + std::string("20240106T100000");
                                    }
                                    return line;
                                }()})),
                [](Hardening& t, const std::string& path) {
                    EXPECT_EQ(t.only_item(path)["Subject"], "Trigger");
                    EXPECT_EQ(t.convert(path, "ICS")["Errors"], json::array());
                }},
        // Five megabytes on one line: read once over, not once per piece that libical asks for (seconds before).
        Trigger{"DescriptionOfFiveMegabytesOnOneLine", calendar(event({"DESCRIPTION:" + long_description()})),
                [](Hardening& t, const std::string& path) {
                    // The preview ends with a blank line followed by the whole description; the
                    // text is built again here to compare it.
                    const std::string preview = t.only_item(path).value("Preview", std::string());
                    EXPECT_TRUE(preview.ends_with("\n\n" + long_description())) << preview.size();
                }},
        Trigger{"ZoneChangingEveryDayWithAnEventIn9999", calendar(zone_changing_daily_with_events(64)),
                [](Hardening& t, const std::string& path) {
                    const json items = t.answer({"extract", path, "0"})["Messages"];
                    ASSERT_EQ(items.size(), 64u);
                    // Both the 9999 and the 2024 starts have no offset, because the zone is
                    // refused as a whole.
                    EXPECT_EQ(items[0]["Start"], "9999-01-05T10:00:00") << "the refused zone leaves it floating";
                    EXPECT_EQ(items[63]["Start"], "2024-01-05T10:00:00");
                    EXPECT_EQ(t.convert(path, "CSV")["TotalConverted"], 64);
                }},
        Trigger{"ZoneSince1601WithEventsIn9999", calendar(zone_since_1601_with_events_in_9999(64)),
                [](Hardening& t, const std::string& path) {
                    const json items = t.answer({"extract", path, "0"})["Messages"];
                    ASSERT_EQ(items.size(), 64u);
                    for (const auto& item : items) {
                        // The +01:00 comes from the STANDARD rule, the last change before January
                        // 9999.
                        EXPECT_EQ(item["Start"], "9999-01-05T10:00:00+01:00") << "the zone's last change holds";
                        EXPECT_EQ(item["End"], "9999-01-05T11:00:00+01:00");
                    }
                    const json result = t.convert(path, "CSV", DATE_FILTER);
                    EXPECT_EQ(result["TotalConverted"], 0) << "9999 is past the filter's year: " << result.dump();
                    // Cleared so the unfiltered run starts with an empty output folder.
                    std::filesystem::remove_all(t.out("CSV"));
                    EXPECT_EQ(t.convert(path, "CSV")["TotalConverted"], 64);
                }},
        Trigger{"DescriptionHoldingTheOldOuterBoundary",
                calendar(event({"DESCRIPTION:x\\n--=_calyvex_mixed_fe6e8daea6b9b8b3\\nContent-Type: text/html\\n\\n"
                                "<b>injected</b>\\n--=_calyvex_mixed_fe6e8daea6b9b8b3\\nContent-Type: "
                                "application/x-evil\\nContent-Disposition: attachment\\; filename=evil.exe\\n\\nAA=="})),
                [](Hardening& t, const std::string& path) {
                    for (const std::string format : {"EML", "MBOX"}) {
                        EXPECT_EQ(t.convert(path, format)["TotalConverted"], 1);
                        const std::string message = t.output(format);
                        const std::size_t at = message.find("multipart/mixed; boundary=\"");
                        ASSERT_NE(at, std::string::npos);
                        // 27 is the length of `multipart/mixed; boundary="`, so `from` is the
                        // first character of the boundary, and the boundary runs to the next
                        // quote.
                        const std::size_t from = at + 27;
                        const std::string boundary = message.substr(from, message.find('"', from) - from);
                        // The alternative part, the calendar part and the closing delimiter: nothing more.
                        EXPECT_EQ(occurrences(message, "\n--" + boundary), 3u) << format;
                        EXPECT_EQ(boundary.find("fe6e8daea6b9b8b3"), std::string::npos);
                    }
                    // The boundary follows from the content, so a second run writes the same bytes.
                    const std::string first = t.output("EML");
                    // The folder is emptied, so output() afterwards can find only the second run's
                    // file.
                    std::filesystem::remove_all(t.out("EML"));
                    t.convert(path, "EML");
                    EXPECT_EQ(t.output("EML"), first);
                }},
        Trigger{"FileEndingInsideAnAlarm",
                "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:cut\r\nSUMMARY:Cut\r\nBEGIN:VALARM\r\n"
                "ACTION:DISPLAY\r\n",
                [](Hardening& t, const std::string& path) {
                    // The file stops inside an alarm, with no END lines; the output must still
                    // have exactly one of each of them, ending with END:VEVENT and then
                    // END:VCALENDAR.
                    EXPECT_EQ(t.convert(path, "ICS")["TotalConverted"], 1);
                    const std::string ics = t.output("ICS");
                    EXPECT_EQ(occurrences(ics, "BEGIN:VALARM\r\n"), 1u);
                    EXPECT_EQ(occurrences(ics, "END:VALARM\r\n"), 1u);
                    EXPECT_EQ(occurrences(ics, "END:VEVENT\r\n"), 1u);
                    EXPECT_TRUE(ics.ends_with("END:VEVENT\r\nEND:VCALENDAR\r\n")) << ics;
                }},
        Trigger{"LinesEndingInABareCr",
                [] {
                    // Every '\n' is dropped, so each line ends with a bare CR.
                    std::string text = calendar(event({"LOCATION:Here"}));
                    std::string cr;
                    for (char c : text) {
                        if (c != '\n') {
                            cr += c;
                        }
                    }
                    return cr;
                }(),
                [](Hardening& t, const std::string& path) {
                    const json item = t.only_item(path);
                    EXPECT_EQ(item["Subject"], "Trigger");
                    EXPECT_EQ(item["Location"], "Here");
                    EXPECT_EQ(item["Start"], "2024-01-05T10:00:00Z");
                    EXPECT_EQ(t.convert(path, "ICS")["TotalConverted"], 1);
                    // The written ICS uses CRLF again around the property.
                    EXPECT_NE(t.output("ICS").find("\r\nLOCATION:Here\r\n"), std::string::npos);
                }},
        Trigger{"StrayEndOfAnAlarmInsideAnEvent", calendar(event({"END:VALARM", "LOCATION:After"})),
                [](Hardening& t, const std::string& path) {
                    // Checked only through engine's own checks on the answer.
                    t.answer({"explore", path});
                    EXPECT_EQ(t.only_item(path)["Location"], "After");
                    EXPECT_EQ(t.convert(path, "MBOX")["TotalConverted"], 1);
                    EXPECT_EQ(t.convert(path, "ICS")["TotalConverted"], 1);
                    // The stray END:VALARM leaves no alarm trace in the output.
                    EXPECT_EQ(occurrences(t.output("ICS"), "VALARM"), 0u);
                }}),
    [](const ::testing::TestParamInfo<Trigger>& info) { return info.param.name; });

// Every input a fuzz target once broke the engine with, through every command and format.
class FuzzRegressions : public Hardening {};

TEST_F(FuzzRegressions, every_file_still_gets_an_answer_from_every_command) {
    // CALYVEX_SOURCE_DIR is used to find the regressions folder in the source tree.
    const std::filesystem::path folder = std::filesystem::path(CALYVEX_SOURCE_DIR) / "calendar-engine/fuzz/regressions";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".ics") {
            continue;
        }
        ++files;
        // Adds the file name to every failure reported below.
        SCOPED_TRACE(entry.path().filename().string());
        const std::string path = entry.path().string();
        answer({"explore", path});
        const json items = answer({"extract", path, "0"})["Messages"];
        if (!items.empty()) {
            // Runs only when there is a first item; the answer is checked only by the engine's own
            // checks.
            answer({"extract-attachment", path, items[0]["Id"], "0"});
        }
        for (const std::string format : {"ICS", "CSV", "HTML", "EML", "EMLX", "MBOX", "TXT"}) {
            // Each file reuses the same output folders, so they are emptied before each run.
            std::filesystem::remove_all(out(format));
            const json result = convert(path, format);
            EXPECT_TRUE(result.contains("Success")) << format;
        }
        std::filesystem::remove_all(out("ICS"));
        // The date-filtered conversion is checked only by the engine's own checks.
        convert(path, "ICS", DATE_FILTER);
    }
    // An empty or unreadable folder would otherwise pass without running anything.
    EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace calyvex::calendar_engine
