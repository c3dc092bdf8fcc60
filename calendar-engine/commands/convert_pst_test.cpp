// PST output read back by independent readers (pffinfo, pffexport, readpst and python3-pypff) on every calendar of
// the corpus, and the split of one output into parts by size.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "calendar-engine/commands/convert_test_support.h"

namespace calyvex::calendar_engine {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

std::vector<std::string> corpus_calendars() {
    std::vector<std::string> files;
    const fs::path root = testing::corpus_file("");
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file() && it->path().extension() == ".ics") {
            files.push_back(fs::relative(it->path(), root).string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The folder name the output's calendar folder takes: the source's DisplayName.
std::string display_name(const std::string& input, const fs::path& appdata) {
    auto explore = testing::run_engine({"explore", input}, appdata);
    return testing::answer_of(explore)["Folders"][0]["DisplayName"].get<std::string>();
}

// read_back_pst.py: every part read by the independent readers and compared with the input.
testing::ChildRun read_back_pst(const std::string& input, const std::string& folder_name,
                                const std::vector<std::string>& parts, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> arguments{testing::testdata_file("read_back_pst.py"), input, folder_name};
    arguments.insert(arguments.end(), parts.begin(), parts.end());
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return testing::run_python(arguments);
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> converted_files(const nlohmann::json& answer) {
    std::vector<std::string> files;
    for (const auto& file : answer["ConvertedFiles"]) {
        files.push_back(file.get<std::string>());
    }
    return files;
}

class ConvertPst : public ::testing::TestWithParam<std::string> {
  protected:
    fs::path appdata() const { return scratch_.path() / "appdata"; }
    testing::ChildRun convert(const std::string& input, const fs::path& out_dir,
                              const std::map<std::string, std::string>& overrides = {}) {
        return testing::run_engine(testing::convert_arguments(input, "pst", out_dir.string(), "", overrides),
                                   appdata());
    }
    ScratchFolder scratch_;
};

TEST_P(ConvertPst, every_item_reads_back_from_the_file_by_every_reader) {
    const std::string input = testing::corpus_file(GetParam()).string();
    const fs::path out_dir = scratch_.path() / "out";
    auto run = convert(input, out_dir);
    ASSERT_EQ(run.exit_code, 0) << run.out;
    auto answer = testing::answer_of(run);
    ASSERT_TRUE(answer["Success"].get<bool>()) << run.out;
    const auto files = converted_files(answer);
    if (answer["TotalItems"] == 0) {
        EXPECT_EQ(files.size(), 0u) << "a file without items gives no output";
        return;
    }
    ASSERT_EQ(files, std::vector<std::string>{(out_dir / (fs::path(input).stem().string() + ".pst")).string()});
    auto check = read_back_pst(input, display_name(input, appdata()), files, testing::named_zone_flags(input));
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    EXPECT_EQ(check.out, "ok " + std::to_string(answer["TotalConverted"].get<int>()) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Corpus, ConvertPst, ::testing::ValuesIn(corpus_calendars()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = fs::path(info.param).stem().string();
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

// The text as a string property stores it: UTF-16LE.
std::string utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

TEST_F(ConvertPst, hostile_text_is_stored_as_text_and_the_html_body_goes_into_no_message) {
    const std::string input = testing::testdata_file("hostile.ics");
    const fs::path out_dir = scratch_.path() / "out";
    auto run = convert(input, out_dir);
    ASSERT_EQ(run.exit_code, 0) << run.out;
    auto check = read_back_pst(input, "Hostile , names", {(out_dir / "hostile.pst").string()});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    const std::string bytes = testing::read_file(out_dir / "hostile.pst");
    for (const std::string text : {"alert(2)", "javascript:alert(3)"}) {
        EXPECT_EQ(bytes.find(text), std::string::npos) << text;
        EXPECT_EQ(bytes.find(utf16(text)), std::string::npos) << text;
    }
    // The only file is the output: no name from the calendar reached the file system.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out_dir)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"hostile.pst"});
}

// The series the appointment pattern can express carry it, with their deleted and added dates, and every event
// starts and ends as the source says, an all-day one without an end lasting its day; a series east of UTC ends at
// the last start its UTC UNTIL names, even when that is its first.
TEST_F(ConvertPst, series_keep_their_patterns_and_every_item_its_times) {
    const std::string input = testing::testdata_file("series.ics");
    const fs::path out_dir = scratch_.path() / "out";
    auto run = convert(input, out_dir);
    ASSERT_EQ(run.exit_code, 0) << run.out;
    auto check = read_back_pst(input, "Series", {(out_dir / "series.pst").string()},
                               {"--patterns", "6", "--dropped-zone", "Refused/Zone"});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    EXPECT_EQ(check.out, "ok 12\n");
}

// The fields of item_fields.ics (its cases are listed in convert_msg_test.cpp), read from the file by pypff and
// pffexport and compared with icalendar's reading of the source.
TEST_F(ConvertPst, item_fields_read_back_as_icalendar_reads_the_source) {
    const std::string input = testing::testdata_file("item_fields.ics");
    const fs::path out_dir = scratch_.path() / "out";
    auto run = convert(input, out_dir);
    ASSERT_EQ(run.exit_code, 0) << run.out;
    auto check = read_back_pst(input, "Item fields", {(out_dir / "item_fields.pst").string()}, {"--fields"});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    EXPECT_EQ(check.out, "ok 8\n");
}

// overrides.ics (its cases are listed in convert_msg_test.cpp): the series carry their moved occurrences as
// exceptions, each an attachment holding the exception's message; the other overrides stay messages of their own.
TEST_F(ConvertPst, a_moved_occurrence_is_an_exception_of_its_series_and_no_message_of_its_own) {
    const std::string input = testing::testdata_file("overrides.ics");
    const fs::path out_dir = scratch_.path() / "out";
    auto run = convert(input, out_dir);
    ASSERT_EQ(run.exit_code, 0) << run.out;
    auto answer = testing::answer_of(run);
    EXPECT_EQ(answer["TotalItems"], 4);
    EXPECT_EQ(answer["TotalConverted"], 4);
    auto check = read_back_pst(input, "Overrides", {(out_dir / "overrides.pst").string()}, {"--patterns", "2"});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    EXPECT_EQ(check.out, "ok 4\n");
}

class SplitPst : public ConvertPst {};

TEST_F(SplitPst, parts_stay_under_the_size_each_valid_alone_and_together_hold_every_item_once) {
    const std::string input = testing::corpus_file("python-recurring-ical-events/issue42.ics").string();
    const fs::path out_dir = scratch_.path() / "out";
    // The name of the first part is taken, so every part's name is made from the free one.
    fs::create_directories(out_dir);
    write_file(out_dir / "issue42.pst", "not ours");
    auto run = convert(input, out_dir, {{"--split-resultant-pst", "true"}, {"--max-pst-size", "1"}});
    ASSERT_EQ(run.exit_code, 0) << run.out;
    auto answer = testing::answer_of(run);
    const auto parts = converted_files(answer);
    ASSERT_GE(parts.size(), 2u) << run.out;
    EXPECT_EQ(testing::read_file(out_dir / "issue42.pst"), "not ours");
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string name = i == 0 ? "issue42 (2).pst" : "issue42 (2)_" + std::to_string(i + 1) + ".pst";
        EXPECT_EQ(parts[i], (out_dir / name).string());
        EXPECT_LE(fs::file_size(parts[i]), 1048576u) << parts[i];
    }
    EXPECT_EQ(answer["TotalExported"], static_cast<int>(parts.size()));
    auto check = read_back_pst(input, display_name(input, appdata()), parts);
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    EXPECT_EQ(check.out, "ok " + std::to_string(answer["TotalItems"].get<int>()) + "\n");
}

TEST_F(SplitPst, an_item_larger_than_the_size_gets_a_part_of_its_own) {
    // The attachment alone is larger than a part may be; the part still holds it, whole.
    const fs::path input = scratch_.path() / "large.ics";
    std::string calendar = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n";
    const std::string payload(1100000 / 3 * 4, 'A');
    for (int i = 1; i <= 3; ++i) {
        calendar += "BEGIN:VEVENT\r\nUID:big-" + std::to_string(i) + "\r\nDTSTART:20240102T100000Z\r\nSUMMARY:Big " +
                    std::to_string(i) + "\r\n";
        if (i == 2) {
            calendar += "ATTACH;ENCODING=BASE64;VALUE=BINARY;FMTTYPE=application/octet-stream;X-FILENAME=a.bin:";
            for (std::size_t at = 0; at < payload.size(); at += 72) {
                calendar += (at == 0 ? "" : "\r\n ") + payload.substr(at, 72);
            }
            calendar += "\r\n";
        }
        calendar += "END:VEVENT\r\n";
    }
    calendar += "END:VCALENDAR\r\n";
    write_file(input, calendar);
    const fs::path out_dir = scratch_.path() / "out";
    auto run = convert(input.string(), out_dir, {{"--split-resultant-pst", "true"}, {"--max-pst-size", "1"}});
    ASSERT_EQ(run.exit_code, 0) << run.out;
    const auto parts = converted_files(testing::answer_of(run));
    ASSERT_EQ(parts.size(), 3u) << run.out;
    EXPECT_GT(fs::file_size(parts[1]), 1048576u);
    auto check = read_back_pst(input.string(), "large", parts);
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    EXPECT_EQ(check.out, "ok 3\n");
}

TEST_F(SplitPst, a_split_without_a_size_above_zero_makes_one_file_and_says_so) {
    const std::string input = testing::corpus_file("python-recurring-ical-events/Germany.ics").string();
    for (const std::string size : {"", "0", "-3"}) {
        const fs::path out_dir = scratch_.path() / ("out" + size);
        auto run = convert(input, out_dir, {{"--split-resultant-pst", "true"}, {"--max-pst-size", size}});
        ASSERT_EQ(run.exit_code, 0) << run.out;
        auto answer = testing::answer_of(run);
        EXPECT_EQ(answer["Message"], "Converted 159 items to PST (not split: no maximum size above 0 MB)");
        EXPECT_EQ(converted_files(answer), std::vector<std::string>{(out_dir / "Germany.pst").string()});
    }
}

}  // namespace
}  // namespace calyvex::calendar_engine
