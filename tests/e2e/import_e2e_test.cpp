/*
 * Builds a Documents tree in the private folders with three corpus calendars and one .ics file
 * that holds only text. It then drives the import screen through detection mode, Select All and
 * Import Selected Files. Each resulting row is checked against what the engine binary itself
 * prints for `explore` on the same path. Ready rows must show the engine's folder count, and the
 * text file must show Error with the engine's own message. The test ends by pressing Next and
 * expecting the Explorer screen.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/process.h"
#include "tests/e2e/private_folders.h"
#include "tests/e2e/screen_import.h"
#include "tests/e2e/webdriver.h"

namespace calyvex::e2e {
namespace {

namespace fs = std::filesystem;

// What the engine itself answers when it explores the file.
Json engine_explore(const std::string& file) {
    // Runs the engine from the build tree and waits for it. A failed run gives a null Json, and
    // parse with exceptions off (the false argument) gives a discarded value on bad output, so
    // callers check is_object.
    auto run = platform::run_blocking({std::string(CALYVEX_BIN_DIR) + "/calyvexEngine", {"explore", file}, {}});
    return run ? Json::parse(run->stdout_bytes, nullptr, false) : Json();
}

TEST(ImportE2e, detected_calendars_are_imported_and_validated_by_the_engine_and_lead_to_the_explorer) {
    if (!have_display())
        GTEST_SKIP() << "needs a display";
    PrivateFolders folders("import");
    const fs::path documents = folders.root() / "Documents";
    // Work gives one calendar and the text file a nested folder, so detection has to look below
    // the top level.
    fs::create_directories(documents / "Work");
    const std::vector<std::pair<fs::path, fs::path>> copies = {
        {corpus_file("ical4j/mathBirthdays.ics"), documents / "mathBirthdays.ics"},
        {corpus_file("node-ical/Office-2012-owa.ics"), documents / "Work" / "Office-2012-owa.ics"},
        {corpus_file("python-icalendar/bom_calendar.ics"), documents / "bom_calendar.ics"},
    };
    for (const auto& [from, to] : copies)
        fs::copy_file(from, to);
    // It is named .ics but holds no calendar, so detection lists it by name and it is the one row
    // expected to end in Error.
    const fs::path not_a_calendar = documents / "Work" / "notes.ics";
    std::ofstream(not_a_calendar) << "These are meeting notes, not a calendar.\n";

    auto session = start_on_import_screen(folders);
    ASSERT_TRUE(session.has_value()) << session.error();

    // Detection mode lists what the automatic detection found under HOME.
    ASSERT_TRUE(session->execute("document.querySelector('[data-testid=mode-detection]').click(); return true"));
    // False until exactly 4 rows exist, then their data-path values sorted, to compare with the
    // sorted expected list below.
    auto listed = session->wait_for(R"JS(
      const rows = [...document.querySelectorAll('[data-testid=detected-table] tbody tr')];
      return rows.length === 4 && rows.map((row) => row.dataset.path).sort();
    )JS",
                                    20000);
    ASSERT_TRUE(listed.has_value()) << listed.error();
    std::vector<std::string> expected_paths = {not_a_calendar.string()};
    for (const auto& copy : copies)
        expected_paths.push_back(copy.second.string());
    std::sort(expected_paths.begin(), expected_paths.end());
    ASSERT_EQ(*listed, Json(expected_paths));

    // Select All, then Import Selected Files: each file is explored by the real engine.
    auto imported = session->execute(R"JS(
      const button = (text) => [...document.querySelectorAll('button')].find((b) => b.textContent.startsWith(text));
      button('Select All').click();
      return new Promise((done) => setTimeout(() => {
        const importing = button('Import Selected Files');
        const label = importing.textContent;
        importing.click();
        done(label);
      }, 100));
    )JS");
    // The 100 ms delay lets the button label update after Select All before it is read and
    // clicked.
    ASSERT_TRUE(imported.has_value()) << imported.error();
    // (4) confirms that Select All chose every detected row, the text file included.
    EXPECT_EQ(*imported, "Import Selected Files (4)");
    // Waits until all 4 rows carry data-status and none is still validating, then reads cells 0, 1
    // and 3 as name, status and folder count.
    auto rows = session->wait_for(R"JS(
      const rows = [...document.querySelectorAll('tr[data-status]')];
      if (rows.length !== 4 || rows.some((row) => row.dataset.status === 'validating')) return false;
      return rows.map((row) => ({path: row.dataset.path, status: row.cells[1].textContent,
                                 name: row.cells[0].textContent, folders: row.cells[3].textContent}));
    )JS",
                                  30000);
    ASSERT_TRUE(rows.has_value()) << rows.error();
    ASSERT_TRUE(rows->is_array()) << *rows;
    for (const Json& row : *rows) {
        const std::string path = row["path"];
        // The engine is run again on each path, so the expected values come from it rather than
        // from constants in the test.
        const Json explored = engine_explore(path);
        ASSERT_TRUE(explored.is_object()) << path;
        if (path == not_a_calendar.string()) {
            EXPECT_EQ(row["status"], "Error");
            // The engine reports failure under the key Error, and the page must show that message
            // inside the name cell.
            const std::string error = explored.value("Error", "");
            ASSERT_FALSE(error.empty());
            EXPECT_NE(row["name"].get<std::string>().find(error), std::string::npos) << row;
            EXPECT_EQ(row["folders"], "N/A");
        } else {
            EXPECT_EQ(row["status"], "Ready") << row;
            // The folder cell holds the count of the engine's Folders entries as decimal text; for
            // example, 3 entries must show "3".
            EXPECT_EQ(row["folders"], std::to_string(explored["Folders"].size())) << row;
        }
    }

    // Next opens the Explorer.
    auto explorer = go_to_screen(*session, "Next", "Explorer");
    EXPECT_TRUE(explorer.has_value()) << explorer.error();
    EXPECT_TRUE(session->close().has_value());
}

}  // namespace
}  // namespace calyvex::e2e
