// An HTML export opened in a real browser: no link of any page runs anything, whatever the calendar carried.

#include <gtest/gtest.h>

#include "calendar-engine/commands/convert_test_support.h"

namespace calyvex::calendar_engine {
namespace {

// click_every_link.py exports attachments that a browser would run (an HTML page, SVG, XHTML, XML with script, script,
// an HTML page under a passive name or none) beside passive ones, clicks every link of every page in Chromium, and
// fails when a loopback listener hears anything from the export; a page of the same kind outside it must be heard.
TEST(HtmlExportLinks, a_click_on_every_link_of_an_export_of_hostile_attachments_runs_nothing) {
    testing::ScratchFolder scratch;
    auto check = testing::run_python({testing::testdata_file("click_every_link.py"), testing::engine_path(),
                                      "/usr/bin/chromium", scratch.path().string()});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    EXPECT_EQ(check.out, "ok 10\n");
}

}  // namespace
}  // namespace calyvex::calendar_engine
