/*
 * Tests the fs module against a temporary home whose Desktop, Documents and Downloads are named
 * user folders. The dialog module shares the same PickedPaths, so paths picked in a dialog or
 * dropped on the window become admitted. Each call goes through the harness's access check as if
 * it came from the page, so every error text here is what the page receives. One test swaps a
 * folder for a link to /etc on another thread to check that listing and stat never reach the
 * link's target.
 */
#include "framework/modules/fs_module.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <atomic>
#include <stop_token>
#include <thread>

#include "framework/modules/dialog_module.h"
#include "framework/modules/module_test_harness.h"
#include "framework/window_system/window_event.h"

namespace calyvex::framework::modules {
namespace {

class FsModuleTest : public ::testing::Test {
  protected:
    TemporaryHome home;
    std::shared_ptr<PickedPaths> picked = std::make_shared<PickedPaths>();
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    // One PickedPaths object is shared, so a pick answered by the dialog module widens the fs
    // scope.
    ModuleHarness h{{make_dialog_module(picked, dialogs), make_fs_module(picked, home.env())}};

    Answer fs(const std::string& command, const std::string& path, Json extra = Json::object()) {
        // path overwrites any path key in extra, so callers pass only the command's other
        // arguments.
        extra["path"] = path;
        return h.call("plugin:fs|" + command, extra);
    }
};

TEST_F(FsModuleTest, creates_the_default_output_folder_on_the_desktop) {
    std::string folder = home.root() + "/Desktop/ics-export";
    // exists on a folder that is not there answers false, not an error.
    EXPECT_EQ(fs("exists", folder).value, false);
    Answer made = fs("mkdir", folder, {{"options", {{"recursive", true}}}});
    EXPECT_TRUE(made.ok) << made.error();
    EXPECT_TRUE(made.value.is_null());
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(fs("exists", folder).value, true);
    // A recursive mkdir of an existing folder succeeds; the non-recursive mkdir below fails with
    // the create-folder text.
    EXPECT_TRUE(fs("mkdir", folder, {{"options", {{"recursive", true}}}}).ok);
    Answer again = fs("mkdir", folder);
    EXPECT_FALSE(again.ok);
    EXPECT_TRUE(again.error().starts_with("failed to create folder " + folder + ": ")) << again.error();
    // A recursive mkdir below an admitted path still needs that path itself admitted.
    Answer deep = fs("mkdir", folder + "/a/b", {{"options", {{"recursive", true}}}});
    EXPECT_EQ(deep.error(), "forbidden path: " + folder + "/a/b");
    // The refusal comes before anything is made, so not even the first missing level exists.
    EXPECT_FALSE(std::filesystem::exists(folder + "/a"));
}

TEST_F(FsModuleTest, stat_answers_within_the_scope_and_refuses_beyond_it) {
    std::string direct = home.file("Documents/direct.ics", 1234);
    std::string deep = home.file("Documents/sub/deep.ics");
    std::string in_home = home.file("notes.ics", 7);
    Answer info = fs("stat", direct);
    ASSERT_TRUE(info.ok) << info.error();
    EXPECT_EQ(info.value["size"], 1234);
    EXPECT_EQ(info.value["isFile"], true);
    EXPECT_EQ(info.value["isDirectory"], false);
    EXPECT_TRUE(info.value["mtime"].is_number());
    EXPECT_EQ(fs("stat", home.root() + "/Documents").value["isDirectory"], true);
    EXPECT_EQ(fs("stat", in_home).value["size"], 7);
    EXPECT_EQ(fs("lstat", in_home).value["size"], 7);

    // The refused cases are a file two levels below Documents, a path through .., a relative path,
    // a path outside the home, and a folder name that differs only in case. Each error repeats the
    // path exactly as given.
    const std::string refused[] = {deep, home.root() + "/Documents/sub/../direct.ics", "Documents/direct.ics",
                                   "/etc/passwd", home.root() + "/documents/direct.ics"};
    for (const std::string& path : refused) {
        Answer a = fs("stat", path);
        EXPECT_FALSE(a.ok) << path;
        EXPECT_EQ(a.error(), "forbidden path: " + path);
    }
    // An admitted path that does not exist fails when it is opened, not with a refusal.
    Answer missing = fs("stat", home.root() + "/Documents/missing.ics");
    EXPECT_TRUE(missing.error().starts_with("failed to get information of ")) << missing.error();
}

TEST_F(FsModuleTest, a_link_in_the_profile_folder_that_leads_to_the_root_lists_nothing) {
    home.file("Documents/a.ics");
    // to-root leads outside every admitted folder; to-documents leads into one.
    std::filesystem::create_directory_symlink("/", home.root() + "/to-root");
    std::filesystem::create_directory_symlink(home.root() + "/Documents", home.root() + "/to-documents");
    Answer out = fs("read_dir", home.root() + "/to-root");
    EXPECT_EQ(out.error(), "forbidden path: " + home.root() + "/to-root");
    // stat follows the link and is refused, while lstat describes the link itself.
    EXPECT_FALSE(fs("stat", home.root() + "/to-root").ok);
    EXPECT_EQ(fs("lstat", home.root() + "/to-root").value["isSymlink"], true);
    // Listing through a link that leads to an admitted folder shows that folder's entries.
    Answer in = fs("read_dir", home.root() + "/to-documents");
    ASSERT_TRUE(in.ok) << in.error();
    EXPECT_EQ(in.value.size(), 1u);
    EXPECT_EQ(in.value[0]["name"], "a.ics");
}

// A folder on the Desktop swapped again and again for a link to /etc while the page lists and reads it: every
// answer is the folder's own or a failure, never anything of /etc.
TEST_F(FsModuleTest, a_folder_swapped_for_a_link_while_it_is_used_never_opens_what_the_link_points_to) {
    const std::string desktop = home.root() + "/Desktop";
    const std::string checked = desktop + "/checked";
    home.file("Desktop/checked/mine.ics");
    std::filesystem::create_directory_symlink("/etc", desktop + "/to-etc");
    // The inode of /etc, used to recognise a stat that reached the link's target.
    struct stat etc {};
    ASSERT_EQ(::stat("/etc", &etc), 0);

    std::atomic<int> swaps{0};
    // A jthread: a failed assertion that leaves the test still stops and joins it.
    std::jthread swapper([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            // One atomic exchange of the two names: at any moment "checked" is the folder or the link.
            if (renameat2(AT_FDCWD, checked.c_str(), AT_FDCWD, (desktop + "/to-etc").c_str(), RENAME_EXCHANGE) == 0)
                ++swaps;
        }
    });
    int listed = 0;
    int refused = 0;
    for (int i = 0; i < 1000; ++i) {
        Answer dir = fs("read_dir", checked);
        // A listing either shows the real folder's single entry or fails; it never returns another
        // folder's entries.
        if (dir.ok) {
            ++listed;
            ASSERT_EQ(dir.value, Json::parse(R"([{"name":"mine.ics","isDirectory":false,"isFile":true,)"
                                             R"("isSymlink":false}])"))
                << "call " << i;
        } else {
            ++refused;
        }
        Answer info = fs("stat", checked);
        if (info.ok) {
            // A successful stat must never describe /etc itself.
            ASSERT_NE(info.value["ino"], static_cast<unsigned long long>(etc.st_ino)) << "call " << i;
        }
        // Neither the folder nor any admitted location holds passwd, so this must fail whichever
        // object "checked" names at that moment.
        EXPECT_FALSE(fs("stat", checked + "/passwd").ok) << "call " << i;
    }
    swapper.request_stop();
    swapper.join();
    // The swaps must really have happened, or the loop proved nothing.
    EXPECT_GT(swaps.load(), 0);
    // Every iteration counts once, either as listed or as refused.
    EXPECT_EQ(listed + refused, 1000);
}

TEST_F(FsModuleTest, a_file_or_folder_picked_in_the_open_dialog_or_a_file_dropped_on_the_window_is_admitted) {
    std::string picked_file = home.file("Documents/a/b/picked.ics", 10);
    std::string dropped = home.file("Documents/a/b/dropped.ics", 12);
    std::string not_dropped = home.file("Documents/a/b/beside.ics");
    std::string folder = home.root() + "/Documents/x/y";
    std::string in_folder = home.file("Documents/x/y/in.ics", 5);
    std::string below_folder = home.file("Documents/x/y/z/below.ics");
    // Before any pick, this file lies too deep for the default scope.
    EXPECT_FALSE(fs("stat", picked_file).ok);

    // Picks are answered in order: the first open gets the file, the second gets the folder.
    dialogs->picks = {std::vector<std::string>{picked_file}, std::vector<std::string>{folder}};
    EXPECT_TRUE(h.call("plugin:dialog|open", {{"options", {{"multiple", true}}}}).ok);
    EXPECT_TRUE(h.call("plugin:dialog|open", {{"options", {{"directory", true}}}}).ok);

    EXPECT_EQ(fs("stat", picked_file).value["size"], 10);
    EXPECT_FALSE(fs("stat", dropped).ok);
    WindowEvent drop{WindowEventKind::Drop};
    drop.paths = {dropped};
    h.window_system().simulate_event("main", drop);
    // The drop is delivered on the main thread; a task queued behind it runs once it has been.
    h.harness().on_main([] {});
    Answer dropped_stat = fs("stat", dropped);
    ASSERT_TRUE(dropped_stat.ok) << dropped_stat.error();
    EXPECT_EQ(dropped_stat.value["size"], 12);
    // A drop admits only the dropped file, not its siblings.
    EXPECT_FALSE(fs("stat", not_dropped).ok);
    // The picked folder lists two entries: in.ics and the folder z.
    EXPECT_EQ(fs("read_dir", folder).value.size(), 2u);
    EXPECT_EQ(fs("stat", in_folder).value["size"], 5);
    // Files one level below the picked folder stay refused.
    EXPECT_EQ(fs("stat", below_folder).error(), "forbidden path: " + below_folder);
}

TEST_F(FsModuleTest, never_writes_a_file_and_says_so_without_the_access_text) {
    std::string target = home.root() + "/Desktop/out.ics";
    // Each of these passes the access check but has no row in the module, so it answers not
    // supported.
    for (const char* command : {"write", "write_file", "write_text_file", "remove", "rename", "truncate", "ftruncate",
                                "copy_file", "create", "open", "read_file", "read_text_file", "watch"}) {
        Answer a = h.call(std::string("plugin:fs|") + command, {{"path", target}, {"data", "x"}});
        EXPECT_EQ(a.error(), std::string("Command plugin:fs|") + command + " is not supported");
    }
    // No command in the loop created the target.
    EXPECT_FALSE(std::filesystem::exists(target));
    // size is not granted, so the access check answers before the module sees the call.
    EXPECT_EQ(fs("size", target).error(), "Command plugin:fs|size not allowed by ACL");
    // A missing path is an argument error from the reader, raised before any scope check.
    EXPECT_EQ(h.call("plugin:fs|stat", Json::object()).error(),
              "invalid args `path` for command `stat`: missing required key path");
}

}  // namespace
}  // namespace calyvex::framework::modules
