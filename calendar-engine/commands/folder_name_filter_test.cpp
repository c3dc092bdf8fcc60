// The folder filter matches the calendar's name as people type it, in upper or lower case of any script.

#include <gtest/gtest.h>

#include <filesystem>

#include "calendar-engine/commands/convert_test_support.h"

namespace calyvex::calendar_engine {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

TEST(FolderNameFilter, matches_names_that_differ_only_in_letter_case_in_any_script) {
    struct Case {
        std::string calendar_name;
        std::string wanted;
        bool matches;
    };
    const Case cases[] = {
        {"Événements", "ÉVÉNEMENTS", true},
        {"ÉVÉNEMENTS", "événements", true},
        // Full folding: ß folds to ss, so the capitals SS find it and it finds them.
        {"Straße", "STRASSE", true},
        {"STRASSE", "straße", true},
        {"Праздники", "ПРАЗДНИКИ", true},
        {"Birthdays", "bIRTHDAYS", true},
        // Folding keeps accents and letters apart.
        {"Événements", "Evenements", false},
        {"Праздники", "Праздник", false},
    };
    ScratchFolder scratch;
    int index = 0;
    for (const auto& c : cases) {
        const std::string stem = "calendar" + std::to_string(index++);
        const std::string input = scratch.write(
            stem + ".ics",
            testing::crlf({"BEGIN:VCALENDAR", "VERSION:2.0", "X-WR-CALNAME:" + c.calendar_name, "BEGIN:VEVENT",
                           "UID:one", "DTSTAMP:20240101T000000Z", "DTSTART:20240102T100000Z", "SUMMARY:Meeting",
                           "END:VEVENT", "END:VCALENDAR"}));
        const fs::path out_dir = scratch.path() / ("out_" + stem);
        auto run = testing::run_engine(
            testing::convert_arguments(input, "csv", out_dir.string(), "",
                                       {{"--folder-filter-enabled", "true"}, {"--folder-name", c.wanted}}, "all"),
            scratch.path() / "appdata");
        ASSERT_EQ(run.exit_code, 0) << run.out;
        EXPECT_EQ(testing::answer_of(run)["Message"],
                  c.matches ? "Converted 1 item to CSV" : "No items matched the filters")
            << c.calendar_name << " / " << c.wanted;
    }
}

}  // namespace
}  // namespace calyvex::calendar_engine
