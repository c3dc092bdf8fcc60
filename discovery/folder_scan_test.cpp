/*
 * Tests the calendar-name and skipped-folder rules on their own, then the scan on fixture trees
 * built in a temporary folder: the depth bound, skipped folders, unreadable input, recorded
 * fields, links and a stopped walk. Results are compared as sorted paths because the order within
 * one listing is the file system's.
 */
#include "discovery/folder_scan.h"

#include <gtest/gtest.h>

#include "discovery/folder_walk.h"
#include "discovery/test_tree.h"
#include "discovery/walk_rules.h"

namespace calyvex::discovery {
namespace {

using nlohmann::json;
using Paths = std::vector<std::string>;

Paths scanned(const std::string& folder) {
    std::vector<state::FileEntry> found;
    scan_dir(folder, found, 0);
    return sorted_paths(found);
}

// The extension is the text after the last dot, so "..ics" counts (its last dot is at index 1, not
// 0), while ".ics", whose only dot leads, does not.
TEST(CalendarNames, the_extension_is_ics_in_any_letter_case_after_the_last_dot) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"A.ICS", true},
        {"b.Ics", true},
        {"two.dots.ics", true},
        {"..ics", true},
        {"c.ics.bak", false},
        {".ics", false},
        {"d.", false},
        {"ics", false},
        {"e.icsx", false},
        {"f.ic", false},
        {"g.\xff"
         "ics",
         false},
        {"h.\xc4\xb0"
         "cs",
         false},
    };
    // The last two names carry non-ASCII bytes before "ics" and "cs". After lossy decoding and
    // ASCII-only lower-casing, neither extension equals "ics".
    for (const auto& [name, calendar] : cases)
        EXPECT_EQ(has_ics_extension(name), calendar) << name;
}

// Each name is checked under both rule sets. "Windows" and the other system names are skipped only
// with system folders on. "Templates" and "temporary" pass because the short names must match
// whole, and "AppData" alone passes because "appdata" needs "local" or "temp" beside it.
TEST(CalendarNames, folders_are_skipped_by_their_lower_cased_names) {
    // name, skipped by the folder scan, skipped by the detection
    const std::vector<std::tuple<std::string, bool, bool>> cases = {
        {".git", true, true},
        {"Temp", true, true},
        {"CACHE", true, true},
        {"node_modules", true, true},
        {"tmp", true, true},
        {"AppDataLocal", true, true},
        {"LocalAppData", true, true},
        {"AppData Temp", true, true},
        {"AppData", false, false},
        {"Templates", false, false},
        {"Localization", false, false},
        {"temporary", false, false},
        {"Windows", false, true},
        {"$Recycle.Bin", false, true},
        {"Program Files", false, true},
        {"program files (x86)", false, true},
        {"System Volume Information", false, true},
        {"Windows Old", false, false},
    };
    for (const auto& [name, by_scan, by_detection] : cases) {
        EXPECT_EQ(is_skipped_folder(name, false), by_scan) << name;
        EXPECT_EQ(is_skipped_folder(name, true), by_detection) << name;
    }
}

// The named folder is level 0, so ".../three/l3.ics" is listed and ".../four/l4.ics" is not.
// "one/Windows" is entered because the scan leaves system folders in. "calendar.ics" is a folder,
// so it is walked into rather than listed.
TEST(FolderScan, lists_calendars_down_to_level_three_and_passes_over_skipped_folders) {
    TestTree tree;
    const std::vector<std::pair<std::string, bool>> files = {
        {"A.ICS", true},
        {"b.Ics", true},
        {"c.ics.bak", false},
        {".ics", false},
        {"d.", false},
        {"notes.txt", false},
        {"one/l1.ics", true},
        {"one/two/l2.ics", true},
        {"one/two/three/l3.ics", true},
        {"one/two/three/four/l4.ics", false},
        {".git/hidden.ics", false},
        {"Temp/t.ics", false},
        {"CACHE/c.ics", false},
        {"node_modules/n.ics", false},
        {"one/AppDataLocal/x.ics", false},
        {"one/AppData Temp/x.ics", false},
        {"Templates/kept.ics", true},
        {"AppData/kept.ics", true},
        {"one/Windows/kept.ics", true},
        {"calendar.ics/inside.ics", true},
    };
    Paths expected;
    for (const auto& [file, found] : files) {
        tree.file(file);
        if (found)
            expected.push_back(tree.at(file));
    }
    std::sort(expected.begin(), expected.end());

    EXPECT_EQ(scanned(tree.root().string()), expected);
}

// Skipping applies only to folders met during the walk, never to the named one, so each of these
// skippable names is scanned in full when passed directly.
TEST(FolderScan, the_named_folder_is_scanned_whatever_its_name) {
    TestTree tree;
    for (const std::string named : {"temp", ".hidden", "node_modules", "AppData Local"}) {
        tree.file(named + "/in.ics");
        tree.file(named + "/sub/deeper.ics");
        EXPECT_EQ(scanned(tree.at(named)), (Paths{tree.at(named + "/in.ics"), tree.at(named + "/sub/deeper.ics")}))
            << named;
    }
}

TEST(FolderScan, a_missing_folder_or_a_file_gives_the_empty_array) {
    TestTree tree;
    const std::string file = tree.file("a.ics");
    // The cases are a missing path, a regular file, the empty path and a path through a file with
    // a trailing slash. None of them opens as a folder, so each answer is the empty array, not an
    // error.
    for (const std::string& path : {tree.at("missing"), file, std::string(), tree.at("a.ics/")})
        EXPECT_EQ(scan_folder_for_pst_files(path), json::array()) << path;
}

TEST(FolderScan, records_name_path_size_and_whole_seconds_from_the_listing) {
    TestTree tree;
    tree.file("sub/early.ics", 0);
    tree.file("sub/second.ics", 1234);
    // The "\xff" byte comes back as U+FFFD in both name and path, through the lossy decoding.
    tree.file("sub/\xff-odd.ics", 5);
    // -86400 s lies before 1970 and is recorded as 0. For "second.ics", 1 s plus 0.9 s keeps only
    // tv_sec, so it is recorded as 1.
    tree.set_mtime("sub/early.ics", -86400, 500000000);
    tree.set_mtime("sub/second.ics", 1, 900000000);
    tree.set_mtime("sub/\xff-odd.ics", 1700000000, 0);

    // The root is passed with a trailing "/" to show that child paths still get a single
    // separator.
    json result = scan_folder_for_pst_files(tree.root().string() + "/");
    // Sorting by size (0, 5, 1234) gives a fixed order, since the listing order is not fixed.
    std::sort(result.begin(), result.end(), [](const json& a, const json& b) { return a["size"] < b["size"]; });

    const std::string sub = tree.at("sub") + "/";
    EXPECT_EQ(result, json::parse(R"([
        {"name":"early.ics","path":")" +
                                  sub + R"(early.ics","size":0,"last_modified":0},
        {"name":"\ufffd-odd.ics","path":")" +
                                  sub + R"(\ufffd-odd.ics","size":5,"last_modified":1700000000},
        {"name":"second.ics","path":")" +
                                  sub + R"(second.ics","size":1234,"last_modified":1}])"));
}

TEST(FolderScan, follows_links_but_never_back_into_a_folder_it_is_inside) {
    TestTree tree;
    tree.file("data/cal.ics", 100);
    tree.file("data/sub/deep.ics");
    tree.file("elsewhere/there.ics");
    // Both links lead back to "data", which the walk is inside, so neither is entered.
    tree.link("data/loop", tree.at("data"));
    tree.link("data/sub/up", "..");
    // The tree's root is not in the walk's ancestor list, since the walk began at "data". This
    // link is therefore entered at level 2. Inside it, "data" is skipped as an ancestor, and
    // "elsewhere", at level 3, yields "sub/root/elsewhere/there.ics".
    tree.link("data/sub/root", tree.root().string());
    tree.link("data/over-there", tree.at("elsewhere"));
    // This file link is listed under its own name, because its target is a regular file.
    tree.link("data/linked.ics", tree.at("data/cal.ics"));
    // A link to nothing fails the followed test and contributes nothing.
    tree.link("data/broken.ics", tree.at("nothing-here.ics"));

    std::vector<state::FileEntry> found;
    scan_dir(tree.at("data"), found, 0);

    EXPECT_EQ(sorted_paths(found),
              (Paths{tree.at("data/cal.ics"), tree.at("data/linked.ics"), tree.at("data/over-there/there.ics"),
                     tree.at("data/sub/deep.ics"), tree.at("data/sub/root/elsewhere/there.ics")}));
    for (const auto& entry : found) {
        // A linked file is described by its link, as its folder's listing has it.
        if (entry.name == "linked.ics") {
            // The link's own size is the length of the target text it stores, here the full path
            // of "cal.ics", not the file's 100 bytes.
            EXPECT_EQ(entry.size, tree.at("data/cal.ics").size());
        }
    }
}

TEST(FolderWalk, a_stopped_walk_keeps_what_it_found_and_lists_nothing_more) {
    TestTree tree;
    for (int i = 0; i < 20; ++i)
        tree.file("f" + std::to_string(i) + "/a.ics");
    int asked = 0;
    std::vector<state::FileEntry> found;
    // The stop callback is asked before every folder and every entry, and answers true from its
    // thirteenth question on, part-way through the twenty one-file folders.
    walk_folder(tree.root().string(), found, 0,
                WalkRules{.max_depth = 3, .skip_system_folders = false, .stop = [&] { return ++asked > 12; }});

    EXPECT_FALSE(found.empty());
    // Some folders were listed, but not all twenty.
    EXPECT_LT(found.size(), 20u);
    // Once told to stop, each open level asks once more on its way out and lists nothing further.
    EXPECT_LE(asked, 15);
}

}  // namespace
}  // namespace calyvex::discovery
