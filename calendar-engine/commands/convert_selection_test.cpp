// The selection of convert: the date filter against an independent expansion, duplicates, the folder and item
// filters, and the answers when nothing is selected.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "calendar-engine/commands/convert_test_support.h"

namespace calyvex::calendar_engine {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScratchFolder;

// Splits on '\n' only, so CRLF text keeps a trailing '\r' on each line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The CSV output's Subject column, in order.
std::vector<std::string> subjects_of_csv(const fs::path& csv) {
    std::vector<std::string> subjects;
    auto lines = lines_of(read_file(csv));
    for (std::size_t i = 1; i < lines.size(); ++i) {
        subjects.push_back(lines[i].substr(0, lines[i].find(',')));
    }
    return subjects;
}

class ConvertSelection : public ::testing::Test {
  protected:
    // Every run shares the fixture's scratch appdata root and passes an empty pause path;
    // overrides replace the default option pairs.
    testing::ChildRun convert(const std::string& input, const std::string& format, const fs::path& out_dir,
                              const std::map<std::string, std::string>& overrides, const std::string& item = "all") {
        return testing::run_engine(testing::convert_arguments(input, format, out_dir.string(), "", overrides, item),
                                   scratch_.path() / "appdata");
    }
    ScratchFolder scratch_;
};

struct RangeCase {
    std::string file;
    std::string start;
    std::string end;
};

// gtest uses this to print a parameter, so a failing case shows its file and range.
void PrintTo(const RangeCase& c, std::ostream* out) {
    *out << c.file << " " << c.start << ".." << c.end;
}

class DateFilter : public ConvertSelection, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(DateFilter, keeps_exactly_the_items_an_independent_expansion_finds_in_the_range) {
    const RangeCase& range = GetParam();
    // A name containing '/' is taken from the corpus; a bare name is taken from this test's
    // testdata folder.
    const std::string input = range.file.find('/') == std::string::npos ? testing::testdata_file(range.file)
                                                                        : testing::corpus_file(range.file).string();
    const fs::path out_dir = scratch_.path() / "out";
    auto run = convert(input, "ics", out_dir,
                       {{"--date-filter-enabled", "true"}, {"--start-date", range.start}, {"--end-date", range.end}});
    ASSERT_EQ(run.exit_code, 0) << run.out;
    // The expected ids come from expand_range.py expanding the input itself over the same range,
    // not from the engine.
    auto expected = testing::run_python({testing::testdata_file("expand_range.py"), input, range.start, range.end});
    ASSERT_EQ(expected.exit_code, 0) << expected.err;
    // The same script in --uids mode reads the engine's output, named after the input's stem with
    // .ics, so both sides are compared as text.
    auto got = testing::run_python({testing::testdata_file("expand_range.py"), "--uids",
                                    (out_dir / (fs::path(input).stem().string() + ".ics")).string()});
    ASSERT_EQ(got.exit_code, 0) << got.err;
    EXPECT_EQ(got.out, expected.out);
    // One expected line per kept item, so the line count must equal the engine's TotalItems.
    EXPECT_EQ(testing::answer_of(run)["TotalItems"].get<std::size_t>(), lines_of(expected.out).size());
}

// Several cases use the same day as start and end, and one mathBirthdays range falls entirely in
// the future.
INSTANTIATE_TEST_SUITE_P(Ranges, DateFilter,
                         ::testing::Values(RangeCase{"ical4j/mathBirthdays.ics", "2024-03-01", "2024-03-31"},
                                           RangeCase{"ical4j/mathBirthdays.ics", "2004-09-17", "2004-09-17"},
                                           RangeCase{"ical4j/mathBirthdays.ics", "1990-01-01", "2004-09-16"},
                                           RangeCase{"ical4j/mathBirthdays.ics", "2030-12-31", "2031-01-01"},
                                           RangeCase{"selection.ics", "2024-05-13", "2024-05-19"},
                                           RangeCase{"selection.ics", "2024-05-01", "2024-05-31"},
                                           RangeCase{"selection.ics", "2024-06-01", "2024-06-30"},
                                           RangeCase{"selection.ics", "2024-03-01", "2024-03-01"},
                                           RangeCase{"selection.ics", "2024-05-16", "2024-05-16"}));

// Only --start-date is set; --end-date keeps its default "null", so the range has no end.
TEST_F(ConvertSelection, an_open_ended_range_and_the_expansion_bound) {
    ScratchFolder inputs;
    const std::string input = inputs.write(
        "endless.ics", testing::crlf({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "UID:secondly", "DTSTART:20200101T000000Z",
                                      "RRULE:FREQ=SECONDLY;COUNT=100000000", "SUMMARY:Secondly", "END:VEVENT",
                                      "BEGIN:VEVENT", "UID:yearly", "DTSTART;VALUE=DATE:19000101", "RRULE:FREQ=YEARLY",
                                      "SUMMARY:Yearly", "END:VEVENT", "END:VCALENDAR"}));
    // The endless yearly rule reaches any later start; the secondly rule is cut off long before 2024.
    auto run = convert(input, "csv", scratch_.path() / "out",
                       {{"--date-filter-enabled", "true"}, {"--start-date", "2024-01-01"}});
    // The secondly rule stops at 10000 occurrences, which is 10000 seconds (under three hours)
    // after 2020-01-01T00:00Z. It can never reach 2024, so only the yearly item is kept.
    ASSERT_EQ(run.exit_code, 0) << run.out;
    EXPECT_EQ(subjects_of_csv(scratch_.path() / "out" / "endless.csv"), std::vector<std::string>{"Yearly"});
    bool cut_logged = false;
    // Any file in the run's log folder under its private appdata root may hold the cut-off line,
    // so every one is searched.
    for (const auto& entry : fs::directory_iterator(scratch_.path() / "appdata" / "Fennoway" / "logs")) {
        cut_logged |= read_file(entry.path()).find("stopped after 10000 occurrences") != std::string::npos;
    }
    EXPECT_TRUE(cut_logged);
}

TEST_F(ConvertSelection, duplicates_keep_the_highest_sequence_then_the_latest_stamp_then_the_first) {
    auto run = convert(testing::testdata_file("duplicates.ics"), "csv", scratch_.path() / "out",
                       {{"--remove-duplicate-messages", "true"}});
    ASSERT_EQ(run.exit_code, 0) << run.out;
    // With the option, seven subjects remain out of the twelve items counted without it.
    EXPECT_EQ(subjects_of_csv(scratch_.path() / "out" / "duplicates.csv"),
              (std::vector<std::string>{"A newest sequence", "B later stamp", "C first of a tie", "C override in UTC",
                                        "C floating override", "No UID", "No UID other text"}));
    // Without the option every item stays.
    auto all = convert(testing::testdata_file("duplicates.ics"), "csv", scratch_.path() / "all", {});
    EXPECT_EQ(testing::answer_of(all)["TotalItems"], 12);
}

TEST_F(ConvertSelection, folder_and_item_filters_and_their_empty_answers) {
    const std::string input = testing::corpus_file("ical4j/mathBirthdays.ics").string();
    struct Case {
        std::map<std::string, std::string> overrides;
        std::string item;
        int exit_code;
        std::string message_or_error;
        int total;
    };
    // The first case's padded, differently cased name still keeps all 1321 items. An empty name
    // trims to nothing, so the selection takes the every-item path just as when the filter is off.
    const Case cases[] = {
        {{{"--folder-filter-enabled", "true"}, {"--folder-name", "  MATHbirthdays "}},
         "all",
         0,
         "Converted 1321 items to CSV",
         1321},
        {{{"--folder-filter-enabled", "true"}, {"--folder-name", "Other"}},
         "all",
         0,
         "No items matched the filters",
         0},
        // The filter is off, or its name is empty: no filter.
        {{{"--folder-filter-enabled", "false"}, {"--folder-name", "Other"}},
         "all",
         0,
         "Converted 1321 items to CSV",
         1321},
        {{{"--folder-filter-enabled", "true"}, {"--folder-name", ""}}, "all", 0, "Converted 1321 items to CSV", 1321},
        {{}, "-0000000000000000", 1, "Item not found", 0},
    };
    int index = 0;
    for (const auto& c : cases) {
        // Each case writes to its own folder, out0, out1 and so on, so one case's output file
        // cannot satisfy another's check.
        const fs::path out_dir = scratch_.path() / ("out" + std::to_string(index++));
        auto run = convert(input, "csv", out_dir, c.overrides, c.item);
        EXPECT_EQ(run.exit_code, c.exit_code) << run.out;
        auto answer = testing::answer_of(run);
        // A success answer carries its text under Message; a failure carries it under Error.
        EXPECT_EQ(c.exit_code == 0 ? answer["Message"] : answer["Error"], c.message_or_error) << run.out;
        EXPECT_EQ(answer["TotalItems"], c.total);
        // A run answered with zero items ends before the output stage, so no CSV may exist.
        if (c.total == 0) {
            EXPECT_FALSE(fs::exists(out_dir / "mathBirthdays.csv"));
        }
    }
}

TEST_F(ConvertSelection, one_item_by_its_id) {
    const std::string input = testing::testdata_file("hostile.ics");
    // The ids are taken from a separate extract run over the same file; the third item's id is
    // then converted alone.
    auto extract = testing::run_engine({"extract", input, "0"}, scratch_.path() / "appdata");
    auto items = testing::answer_of(extract)["Messages"];
    ASSERT_EQ(items.size(), 3u);
    auto run = convert(input, "csv", scratch_.path() / "out", {}, items[2]["Id"].get<std::string>());
    ASSERT_EQ(run.exit_code, 0) << run.out;
    EXPECT_EQ(testing::answer_of(run)["Message"], "Converted 1 item to CSV");
    const std::string csv = read_file(scratch_.path() / "out" / "hostile.csv");
    // The match must follow a CRLF, so the chosen item's notes open a row of their own rather than
    // sitting inside another field.
    EXPECT_NE(csv.find("\r\nPlain ASCII notes,"), std::string::npos);
    EXPECT_EQ(csv.find("bashrc"), std::string::npos);
}

TEST_F(ConvertSelection, a_file_without_items_converts_nothing) {
    ScratchFolder inputs;
    const std::string input =
        inputs.write("empty.ics", testing::crlf({"BEGIN:VCALENDAR", "VERSION:2.0", "END:VCALENDAR"}));
    // The empty calendar is answered in the scan stage with exit code 0 and "No items to convert",
    // before any writer or output file is made.
    auto run = convert(input, "mbox", scratch_.path() / "out", {});
    ASSERT_EQ(run.exit_code, 0);
    EXPECT_EQ(testing::answer_of(run)["Message"], "No items to convert");
    // The scan stage answered before the output stage, so no mbox file exists.
    EXPECT_FALSE(fs::exists(scratch_.path() / "out" / "empty.mbox"));
}

}  // namespace
}  // namespace calyvex::calendar_engine
