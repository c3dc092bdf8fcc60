// Hostile calendar files: each answers a clear error or its readable items, and never crashes the engine.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "calendar-engine/test_support.h"
#include "platform/utf8.h"

namespace calyvex::calendar_engine {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::crlf;
using testing::run_program;

// Each test writes its calendar into scratch_, runs the engine binary as a separate process and
// checks its JSON answer. engine() adds the checks that every run through it must pass, whatever
// the input.
class HostileInput : public ::testing::Test {
  protected:
    // The engine runs with APPDATA pointed into the scratch folder, so whatever it keeps under
    // APPDATA lands in this test's own folder.
    testing::ChildRun engine(const std::vector<std::string>& arguments) {
        auto run = run_program(testing::engine_path(), arguments,
                               {.extra_env = {"APPDATA=" + (scratch_.path() / "appdata").string()}});
        // Codes from 128 up count as a death by signal, so an error exit passes this check but a
        // crash does not.
        EXPECT_LT(run.exit_code, 128) << "the engine died of a signal";
        // Both streams must be valid UTF-8 even when the input holds bytes that are not, as in the
        // invalid-bytes test below.
        EXPECT_TRUE(platform::is_valid_utf8(run.out));
        EXPECT_TRUE(platform::is_valid_utf8(run.err));
        return run;
    }
    // explore's count and extract's records for the file.
    std::pair<int, std::vector<json>> read(const std::string& path) {
        const auto explore = engine({"explore", path});
        EXPECT_EQ(explore.exit_code, 0) << explore.out;
        // extract's output can be very large (as in the ten-megabyte test), so a failure shows
        // only its first 300 characters.
        const auto extract = engine({"extract", path, "0"});
        EXPECT_EQ(extract.exit_code, 0) << extract.out.substr(0, 300);
        std::vector<json> items;
        std::istringstream lines(extract.err);
        for (std::string line; std::getline(lines, line);) {
            // extract streams each record on standard error as a line "ITEM:" followed by JSON,
            // and 5 is the length of that prefix.
            if (line.starts_with("ITEM:")) {
                items.push_back(json::parse(line.substr(5)));
            }
        }
        // The records streamed on standard error must equal the Messages array of the final answer
        // on standard output, in the same order.
        EXPECT_EQ(json::parse(extract.out)["Messages"], json(items));
        // The count is taken from explore's first folder, apart from extract, so the tests can
        // check both agree on the number of items.
        return {json::parse(explore.out)["Folders"][0]["ContentCount"].get<int>(), items};
    }
    json convert(const std::string& path, const std::string& format, const fs::path& out,
                 const std::vector<std::string>& options = {}) {
        // These are convert's fixed arguments: input, format, output folder, "all", and
        // --pause-file with an empty value. Options such as --save-attachments-separately come
        // after them.
        std::vector<std::string> arguments{"convert", path, format, out.string(), "all", "--pause-file", ""};
        arguments.insert(arguments.end(), options.begin(), options.end());
        // Only standard output is parsed. An answer that is not JSON makes json::parse throw, and
        // the test fails.
        return json::parse(engine(arguments).out);
    }
    // The engine's answer, and its peak resident memory in KiB as getrusage gives it once it ended. A small Python
    // process forks it: a child of this test program would start with this program's own memory as its peak.
    std::pair<json, long> measured(const std::vector<std::string>& arguments) {
        // Under -c, sys.argv[1] is the engine path, so execv gets that path followed by the
        // engine's own arguments as its argv. os.wait4 returns the usage of that child alone, and
        // the script exits with the engine's own exit status.
        std::vector<std::string> launcher{"-c",
                                          "import os, sys\n"
                                          "child = os.fork()\n"
                                          "if child == 0:\n"
                                          "    os.execv(sys.argv[1], sys.argv[1:])\n"
                                          "_, status, usage = os.wait4(child, 0)\n"
                                          "print(usage.ru_maxrss, file=sys.stderr)\n"
                                          "sys.exit(os.waitstatus_to_exitcode(status))\n",
                                          testing::engine_path()};
        launcher.insert(launcher.end(), arguments.begin(), arguments.end());
        const auto run = run_program("/usr/bin/python3", launcher,
                                     {.extra_env = {"APPDATA=" + (scratch_.path() / "appdata").string()}});
        EXPECT_LT(run.exit_code, 128) << "the engine died of a signal";
        // This drops the print's trailing newline and then takes the text after the last newline
        // left, because anything the engine wrote to standard error comes before it. For example,
        // "warn\n8123\n" gives "warn\n8123" and then 8123.
        const std::string err = run.err.substr(0, run.err.size() - 1);
        return {json::parse(run.out), std::stol(err.substr(err.rfind('\n') + 1))};
    }
    // There is one scratch folder per test. The inputs, output folders and APPDATA folder all live
    // under it.
    testing::ScratchFolder scratch_;
};

// Every entry below the folder, links not followed, with the size of each file.
std::map<std::string, std::uintmax_t> tree_of(const fs::path& folder) {
    std::map<std::string, std::uintmax_t> tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Directories, links and other non-regular entries record 0. The map therefore changes
        // when an entry appears or disappears, or when a file changes size.
        tree[fs::relative(entry.path(), folder).string()] = entry.is_regular_file() ? entry.file_size() : 0;
    }
    return tree;
}

// Returns true when any string in errors contains text, and false for an empty array. Each element
// must be a string, or get throws.
bool mentions(const json& errors, const std::string& text) {
    for (const auto& error : errors) {
        if (error.get<std::string>().find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The three attachment names point outside the output: a relative climb, an absolute path given by
// X-FILENAME, and a bare "..". The expectations show that no slash survives and that a name made
// only of dots becomes "untitled". extract-attachment reports the same cleaned name, and the
// content stays base64 as written.
TEST_F(HostileInput, an_attachment_named_to_climb_out_is_one_safe_name) {
    const std::string path = scratch_.write(
        "climb.ics", crlf({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "UID:climb",
                           "ATTACH;VALUE=BINARY;ENCODING=BASE64;FILENAME=../../x:eA==",
                           "ATTACH;VALUE=BINARY;ENCODING=BASE64;X-FILENAME=\"/etc/passwd\":eA==",
                           "ATTACH;VALUE=BINARY;ENCODING=BASE64;FILENAME=..:eA==", "END:VEVENT", "END:VCALENDAR"}));
    const auto [count, items] = read(path);
    ASSERT_EQ(items.size(), 1u);
    const json& attachments = items[0]["Attachments"];
    ASSERT_EQ(attachments.size(), 3u);
    EXPECT_EQ(attachments[0]["FileName"], "_.._x");
    EXPECT_EQ(attachments[1]["FileName"], "_etc_passwd");
    EXPECT_EQ(attachments[2]["FileName"], "untitled");
    const auto content = json::parse(engine({"extract-attachment", path, items[0]["Id"], "0"}).out);
    EXPECT_EQ(content["FileName"], "_.._x");
    EXPECT_EQ(content["Content"], "eA==");
}

// 10 << 20 is 10,485,760 bytes on one DESCRIPTION line, far more than the parser asks for at a
// time. The event after it must still be counted and read.
TEST_F(HostileInput, a_ten_megabyte_line_is_read_whole) {
    const std::string description(10 << 20, 'd');
    const std::string path = scratch_.write(
        "long.ics", crlf({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "UID:long", "DESCRIPTION:" + description, "END:VEVENT",
                          "BEGIN:VEVENT", "UID:after", "SUMMARY:after", "END:VEVENT", "END:VCALENDAR"}));
    const auto [count, items] = read(path);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(items.size(), 2u);
    // The preview is expected to be an LF followed by the whole description, with nothing cut.
    EXPECT_EQ(items[0]["Preview"], "\n" + description);
    EXPECT_EQ(items[1]["Subject"], "after");
}

// Two hundred X-NEST components sit inside one event. That event is expected to stay an item with
// an empty subject rather than vanish, and the to-do after it is read normally, so both the count
// and the records are 2.
TEST_F(HostileInput, two_hundred_nested_components_stay_one_malformed_item) {
    std::string text = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:deep\r\n";
    for (int i = 0; i < 200; ++i) {
        text += "BEGIN:X-NEST\r\n";
    }
    for (int i = 0; i < 200; ++i) {
        text += "END:X-NEST\r\n";
    }
    text += "END:VEVENT\r\nBEGIN:VTODO\r\nSUMMARY:next\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
    const auto [count, items] = read(scratch_.write("deep.ics", text));
    EXPECT_EQ(count, 2);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]["Subject"], "");
    EXPECT_EQ(items[1]["Subject"], "next");
}

// Invalid bytes appear in the calendar name, UID, summary and location. Each bad byte or cut-off
// sequence is expected to give one replacement: two for the summary's two bad bytes and one for
// the truncated end of LOCATION. BEL and ESC are removed, while the printable "[31m" that followed
// ESC stays.
TEST_F(HostileInput, invalid_utf8_and_controls_in_text_become_replacements_and_go) {
    const std::string path =
        scratch_.write("bytes.ics", crlf({"BEGIN:VCALENDAR", "X-WR-CALNAME:Cal\xFE", "BEGIN:VEVENT", "UID:u\xC3",
                                          "SUMMARY:a\xFF\xFE"
                                          "b\x07\x1B[31m",
                                          "LOCATION:x\xE2\x82", "END:VEVENT", "END:VCALENDAR"}));
    const auto explore = json::parse(engine({"explore", path}).out);
    // explore cleans the calendar's display name as well as the items' fields.
    EXPECT_EQ(explore["Folders"][0]["DisplayName"], "Cal\xEF\xBF\xBD");
    const auto [count, items] = read(path);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["Subject"],
              "a\xEF\xBF\xBD\xEF\xBF\xBD"
              "b[31m");
    EXPECT_EQ(items[0]["Location"], "x\xEF\xBF\xBD");
    EXPECT_EQ(items[0]["Uid"], "u\xEF\xBF\xBD");
}

// Line ends are LF only throughout. The text and the event between the first END:VCALENDAR and the
// next BEGIN:VCALENDAR belong to no calendar and are expected to be skipped. The last calendar
// never ends, yet its event is kept, giving two items and two calendars.
TEST_F(HostileInput, stray_text_and_a_missing_end_keep_the_readable_items) {
    const std::string path =
        scratch_.write("stray.ics",
                       "BEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMMARY:one\nEND:VEVENT\nEND:VCALENDAR\nGarbage here\n"
                       "BEGIN:VEVENT\nSUMMARY:outside\nEND:VEVENT\nBEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMMARY:two\n");
    const auto [count, items] = read(path);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]["Subject"], "one");
    EXPECT_EQ(items[1]["Subject"], "two");
    EXPECT_EQ(json::parse(engine({"explore", path}).out)["CalendarCount"], 2);
}

// A=== does not decode as base64. Reading the item must still succeed, with the attachment's size
// 0; only extracting it fails, with exit code 1 and a JSON error.
TEST_F(HostileInput, corrupt_attachment_data_is_reported_not_decoded) {
    const std::string path = scratch_.write(
        "corrupt.ics",
        crlf({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "UID:c",
              "ATTACH;VALUE=BINARY;ENCODING=BASE64;FILENAME=a.pdf:A===", "END:VEVENT", "END:VCALENDAR"}));
    const auto [count, items] = read(path);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["Attachments"][0]["Size"], 0);
    const auto result = engine({"extract-attachment", path, items[0]["Id"], "0"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(json::parse(result.out)["Error"], "Attachment data is corrupt");
}

// A link planted in the output folder, where the engine makes or enters a folder of its own.
struct PlantedLink {
    std::string at;  // relative to the output folder
    std::string format;
    // These arguments are appended after convert's fixed ones.
    std::vector<std::string> options;
    std::string real_parent;  // a real folder made first, so that the link stands one level down; "" for none
    bool run_fails;           // the items have nowhere else to go
};

TEST_F(HostileInput, a_link_at_a_folder_of_the_output_is_refused_and_nothing_outside_is_written_or_removed) {
    const std::string path = scratch_.write(
        "linked.ics",
        crlf({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "UID:linked", "DTSTART:20240105T100000Z", "SUMMARY:Linked",
              "ATTACH;VALUE=BINARY;ENCODING=BASE64;FILENAME=a.txt:eA==", "END:VEVENT", "END:VCALENDAR"}));
    // This is the name expected for the one item's folder, built from its ordinal, its SUMMARY and
    // its DTSTART date. The cases place links at this name or at names built on it.
    const std::string item = "0001_Linked_2024-01-05";
    const std::vector<std::string> separately{"--save-attachments-separately", "true"};
    // EML has a link at the output's folder named after the file, and the run fails. ICS with
    // separate attachments has the link either at the attachments folder or, below a real
    // attachments folder, at the item's folder, and the run still succeeds. HTML has a real output
    // folder with a link at the item's "_files" folder, and the run fails.
    const std::vector<PlantedLink> cases{
        {"linked", "EML", {}, "", true},
        {"linked_attachments", "ICS", separately, "", false},
        {"linked_attachments/" + item, "ICS", separately, "linked_attachments", false},
        {"linked/" + item + "_files", "HTML", {}, "linked", true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const PlantedLink& planted = cases[i];
        SCOPED_TRACE(planted.at);
        const fs::path out = scratch_.path() / ("out" + std::to_string(i));
        const fs::path outside = scratch_.path() / ("outside" + std::to_string(i));
        // Leftovers of the kind the start-up cleanup removes, at the link's target and one level below it.
        fs::create_directories(outside / item);
        testing::ScratchFolder::write_at(outside / ".a.txt.0123abcd.part", "kept");
        testing::ScratchFolder::write_at(outside / item / ".a.txt.0123abcd.part", "kept");
        // When real_parent is empty, this creates only out itself, and the link then stands
        // directly in it.
        fs::create_directories(out / planted.real_parent);
        fs::create_directory_symlink(outside, out / planted.at);
        // The snapshot holds both leftover .part files, so a cleanup that followed the link would
        // show up as a difference.
        const auto before = tree_of(outside);

        const json result = convert(path, planted.format, out, planted.options);
        // Success must be false exactly in the cases marked run_fails. The error naming the link
        // is expected in every case.
        EXPECT_EQ(result["Success"], !planted.run_fails) << result.dump();
        EXPECT_TRUE(mentions(result["Errors"],
                             "Cannot create folder " + (out / planted.at).string() + ": a link stands at its name"))
            << result.dump();
        EXPECT_EQ(tree_of(outside), before) << "written or removed through the link";
        // The link must still be there. Replacing it with a real folder also counts as a failure.
        EXPECT_TRUE(fs::is_symlink(out / planted.at));
    }
}

// One CATEGORIES line of 64 parameters of 4 KiB (bytes that are not UTF-8 among them) and 200 values: some 512 KB of
// text, of which libical would make 200 copies of every parameter.
std::string list_of_long_parameters() {
    // Each parameter value is 2048 pairs of "v" and the byte 0xFF, so 4096 bytes, and the 64
    // parameters come to 262,144 bytes. Repeated for each of the 200 values, that is about 50 MiB,
    // well past the 16 MiB the expected error names.
    std::string line = "CATEGORIES";
    for (int i = 0; i < 64; ++i) {
        line += ";X-P" + std::to_string(i) + "=";
        for (int j = 0; j < 2048; ++j) {
            line += "v\xFF";
        }
    }
    line += ":";
    for (int i = 0; i < 200; ++i) {
        line += (i == 0 ? "c" : ",c") + std::to_string(i);
    }
    return line;
}

TEST_F(HostileInput, a_list_line_of_long_parameters_is_refused_in_a_small_multiple_of_its_size) {
    const std::string path =
        scratch_.write("list.ics", crlf({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "UID:list", "DTSTART:20240105T100000Z",
                                         "SUMMARY:List", list_of_long_parameters(), "END:VEVENT", "BEGIN:VEVENT",
                                         "UID:next", "SUMMARY:Next", "END:VEVENT", "END:VCALENDAR"}));
    const auto [result, peak_kib] =
        measured({"convert", path, "CSV", (scratch_.path() / "out").string(), "all", "--pause-file", ""});
    // The event with the long list is refused and the next one is converted, so exactly one item
    // counts.
    EXPECT_EQ(result["TotalConverted"], 1) << "the refused item alone is left out";
    EXPECT_TRUE(mentions(result["Errors"], "More than 16 MiB of parameters (each value of a list carries"))
        << result.dump();
    // The engine itself takes some 8 MiB; libical's copies of the parameters came to 60 MiB and more.
    EXPECT_LT(peak_kib, 32 * 1024) << "peak resident memory, KiB";
}

// A zone with an observance that misspells its DTSTART: libical keeps the observance without one, and an X-LIC-ERROR
// line in its place.
std::string zone_with_damaged(const std::string& observance) {
    // Only the observance whose kind matches the argument gets the misspelled DTSTAR; the other
    // keeps its DTSTART.
    const auto start = [&](const std::string& kind, const std::string& date) {
        return (kind == observance ? "DTSTAR:" : "DTSTART:") + date;
    };
    return crlf({"BEGIN:VCALENDAR",
                 "BEGIN:VTIMEZONE",
                 "TZID:Damaged",
                 "BEGIN:STANDARD",
                 start("STANDARD", "19701025T030000"),
                 "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU",
                 "TZOFFSETFROM:+0200",
                 "TZOFFSETTO:+0100",
                 "END:STANDARD",
                 "BEGIN:DAYLIGHT",
                 start("DAYLIGHT", "19700329T020000"),
                 "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU",
                 "TZOFFSETFROM:+0100",
                 "TZOFFSETTO:+0200",
                 "END:DAYLIGHT",
                 "END:VTIMEZONE",
                 "BEGIN:VEVENT",
                 "UID:zoned",
                 "DTSTART;TZID=Damaged:20240105T100000",
                 "SUMMARY:Zoned",
                 "END:VEVENT",
                 "END:VCALENDAR"});
}

TEST_F(HostileInput, a_zone_with_a_damaged_observance_is_written_whole_for_other_readers) {
    // The damaged observance, and the start as libical reads it without that observance.
    const std::vector<std::pair<std::string, std::string>> cases{{"STANDARD", "2024-01-05T10:00:00+02:00"},
                                                                 {"DAYLIGHT", "2024-01-05T10:00:00+01:00"}};
    // With STANDARD damaged, the January start is expected at +02:00, the TZOFFSETTO of the
    // remaining DAYLIGHT observance. With DAYLIGHT damaged, it is expected at +01:00, taken from
    // STANDARD.
    for (const auto& [observance, start] : cases) {
        SCOPED_TRACE(observance);
        const fs::path out = scratch_.path() / ("out-" + observance);
        // The input has the same name in both cases, and the converted file is expected under that
        // name in the case's own output folder.
        const std::string path = scratch_.write("damaged.ics", zone_with_damaged(observance));
        const auto [count, items] = read(path);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0]["Start"], start);
        const json result = convert(path, "ICS", out);
        EXPECT_EQ(result["TotalConverted"], 1) << result.dump();
        const std::string ics = testing::read_file(out / "damaged.ics");
        // The written zone must carry no X-LIC-ERROR line from libical's reading.
        EXPECT_EQ(ics.find("X-LIC-ERROR"), std::string::npos) << ics;
        // Debian's own interpreter, which has its icalendar: the zone is read, and the time in it is the engine's.
        const auto reader = testing::run_program(
            "/usr/bin/python3", {"-c",
                                 "import icalendar, sys\n"
                                 "calendar = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
                                 "print(calendar.walk('VEVENT')[0].decoded('DTSTART').isoformat())",
                                 (out / "damaged.ics").string()});
        EXPECT_EQ(reader.exit_code, 0) << reader.err;
        // print adds the newline. The outside reader must see the same moment and offset that the
        // engine reported.
        EXPECT_EQ(reader.out, start + "\n") << ics;
    }
}

// Two events have corrupt attachment data: one has a subject and a FILENAME, the other has
// neither. Conversion still exits 0 with PartialSuccess. Each error is expected as "subject (id):
// message (file name)", or as "id: message" when there is no subject and no name.
TEST_F(HostileInput, a_converted_item_with_a_problem_is_named_by_its_subject_then_its_id) {
    const std::string path =
        scratch_.write("corrupt-named.ics",
                       crlf({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "UID:named", "SUMMARY:Réunion d'équipe",
                             "ATTACH;VALUE=BINARY;ENCODING=BASE64;FILENAME=a.pdf:A===", "END:VEVENT", "BEGIN:VEVENT",
                             "UID:bare", "ATTACH;VALUE=BINARY;ENCODING=BASE64:A===", "END:VEVENT", "END:VCALENDAR"}));
    const auto [count, items] = read(path);
    ASSERT_EQ(items.size(), 2u);
    const auto result = engine({"convert", path, "CSV", (scratch_.path() / "out").string(), "all", "--pause-file", ""});
    ASSERT_EQ(result.exit_code, 0) << result.out;
    const json answer = json::parse(result.out);
    EXPECT_EQ(answer["PartialSuccess"], true) << result.out;
    // An item without a subject has only its id to be known by.
    EXPECT_EQ(answer["Errors"], json::array({"Réunion d'équipe (" + items[0]["Id"].get<std::string>() +
                                                 "): Attachment data is corrupt (a.pdf)",
                                             items[1]["Id"].get<std::string>() + ": Attachment data is corrupt"}))
        << result.out;
}

}  // namespace
}  // namespace calyvex::calendar_engine
