#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/e2e/page_bridge.h"
#include "tests/e2e/private_folders.h"
#include "tests/e2e/webdriver.h"

namespace calyvex::e2e {
namespace {

namespace fs = std::filesystem;

fs::path corpus(const std::string& relative) {
    const char* shared = std::getenv("CALYVEX_SHARED_DIR");
    return fs::path(shared ? shared : "../shared") / "corpus" / relative;
}

// Clicks the first button of the page whose text starts with `label`.
std::string click_button(const std::string& label) {
    return "const b = [...document.querySelectorAll('button')].find((x) => x.textContent.trim().startsWith(" +
           Json(label).dump() + ")); if (!b || b.disabled) return false; b.click(); return true;";
}

TEST(ImportE2e, detection_finds_the_documents_calendars_and_the_engine_validates_each) {
    if (!have_display())
        GTEST_SKIP() << "needs a display";
    PrivateFolders folders("import");
    fs::path documents = folders.root() / "Documents";
    fs::create_directories(documents);
    const std::vector<std::string> calendars = {"evolution.ics", "korganizer_sample.ics", "sunbird_sample.ics"};
    for (const auto& name : calendars)
        fs::copy_file(corpus("ical4j/" + name), documents / name);
    std::ofstream(documents / "notes.ics") << "not a calendar\n";

    auto session = start_with_bridge(folders.environment());
    ASSERT_TRUE(session.has_value()) << session.error();
    auto mode = session->wait_for(
        "const box = document.querySelector('[data-testid=mode-detection]'); if (!box) return false;"
        " if (!box.checked) box.click(); return true;",
        10000);
    ASSERT_TRUE(mode.has_value() && *mode == true) << (mode ? mode->dump() : mode.error());

    auto listed = session->wait_for(
        "const rows = document.querySelectorAll('[data-testid=detected-table] tbody tr');"
        " return rows.length === 4 && [...rows].map((r) => r.dataset.path).sort();",
        20000);
    ASSERT_TRUE(listed.has_value()) << listed.error();
    Json expected = Json::array();
    for (const auto& name : {"evolution.ics", "korganizer_sample.ics", "notes.ics", "sunbird_sample.ics"})
        expected.push_back((documents / name).string());
    EXPECT_EQ(*listed, expected);

    ASSERT_EQ(session->execute(click_button("Select All")).value_or(false), true);
    ASSERT_EQ(session->wait_for(click_button("Import Selected Files (4)"), 5000).value_or(false), true);
    auto rows = session->wait_for(R"JS(
      const rows = [...document.querySelectorAll('[data-testid=imported-table] tbody tr')];
      if (rows.length !== 4 || rows.some((r) => r.dataset.status === 'validating')) return false;
      return rows.map((r) => [r.dataset.path.split('/').pop(), r.dataset.status,
                              r.querySelectorAll('td')[3].textContent.trim()]).sort();
    )JS",
                                  30000);
    ASSERT_TRUE(rows.has_value()) << rows.error();
    EXPECT_EQ(*rows, Json::parse(R"([["evolution.ics","ready","1"],["korganizer_sample.ics","ready","1"],
                                     ["notes.ics","error","N/A"],["sunbird_sample.ics","ready","1"]])"));
    auto error = session->execute(
        "return document.querySelector('[data-testid=imported-table] tr[data-status=error] td').textContent");
    ASSERT_TRUE(error.has_value()) << error.error();
    EXPECT_NE(error->get<std::string>().find("Not an iCalendar file (no BEGIN:VCALENDAR)"), std::string::npos)
        << error->dump();

    ASSERT_EQ(session->execute(click_button("Next")).value_or(false), true);
    auto screen = session->wait_for(
        "const s = document.querySelector('main [data-screen]'); return s && s.dataset.screen === 'Explorer';", 5000);
    ASSERT_TRUE(screen.has_value()) << screen.error();
    EXPECT_EQ(*screen, true);
    EXPECT_TRUE(session->close().has_value());
}

}  // namespace
}  // namespace calyvex::e2e
