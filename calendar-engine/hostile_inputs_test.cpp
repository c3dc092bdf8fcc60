// Hostile calendar files: each answers a clear error or its readable items, and never crashes the engine.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "calendar-engine/test_support.h"
#include "platform/utf8.h"

namespace calyvex::calendar_engine {
namespace {

using nlohmann::json;
using testing::crlf;
using testing::run_program;

class HostileInput : public ::testing::Test {
  protected:
    testing::ChildRun engine(const std::vector<std::string>& arguments) {
        auto run = run_program(testing::engine_path(), arguments,
                               {.extra_env = {"APPDATA=" + (scratch_.path() / "appdata").string()}});
        EXPECT_LT(run.exit_code, 128) << "the engine died of a signal";
        EXPECT_TRUE(platform::is_valid_utf8(run.out));
        EXPECT_TRUE(platform::is_valid_utf8(run.err));
        return run;
    }
    // explore's count and extract's records for the file.
    std::pair<int, std::vector<json>> read(const std::string& path) {
        const auto explore = engine({"explore", path});
        EXPECT_EQ(explore.exit_code, 0) << explore.out;
        const auto extract = engine({"extract", path, "0"});
        EXPECT_EQ(extract.exit_code, 0) << extract.out.substr(0, 300);
        std::vector<json> items;
        std::istringstream lines(extract.err);
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("ITEM:")) {
                items.push_back(json::parse(line.substr(5)));
            }
        }
        EXPECT_EQ(json::parse(extract.out)["Messages"], json(items));
        return {json::parse(explore.out)["Folders"][0]["ContentCount"].get<int>(), items};
    }
    testing::ScratchFolder scratch_;
};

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

TEST_F(HostileInput, a_ten_megabyte_line_is_read_whole) {
    const std::string description(10 << 20, 'd');
    const std::string path = scratch_.write(
        "long.ics", crlf({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "UID:long", "DESCRIPTION:" + description, "END:VEVENT",
                          "BEGIN:VEVENT", "UID:after", "SUMMARY:after", "END:VEVENT", "END:VCALENDAR"}));
    const auto [count, items] = read(path);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]["Preview"], "\n" + description);
    EXPECT_EQ(items[1]["Subject"], "after");
}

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

TEST_F(HostileInput, invalid_utf8_and_controls_in_text_become_replacements_and_go) {
    const std::string path =
        scratch_.write("bytes.ics", crlf({"BEGIN:VCALENDAR", "X-WR-CALNAME:Cal\xFE", "BEGIN:VEVENT", "UID:u\xC3",
                                          "SUMMARY:a\xFF\xFE"
                                          "b\x07\x1B[31m",
                                          "LOCATION:x\xE2\x82", "END:VEVENT", "END:VCALENDAR"}));
    const auto explore = json::parse(engine({"explore", path}).out);
    EXPECT_EQ(explore["Folders"][0]["DisplayName"], "Cal\xEF\xBF\xBD");
    const auto [count, items] = read(path);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["Subject"],
              "a\xEF\xBF\xBD\xEF\xBF\xBD"
              "b[31m");
    EXPECT_EQ(items[0]["Location"], "x\xEF\xBF\xBD");
    EXPECT_EQ(items[0]["Uid"], "u\xEF\xBF\xBD");
}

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
