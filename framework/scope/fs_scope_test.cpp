/*
 * Tests FsScope on fixed paths and on a real temporary tree with links in and out of the user
 * folders, then tests the user-dirs parsing and its fallbacks.
 */
#include "framework/scope/fs_scope.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "config/access_table.h"

namespace calyvex::framework {
namespace {

// Downloads lies outside home, so '/data/dl' being admitted shows that the downloads folder is
// admitted on its own, not through home.
UserFolders folders() {
    UserFolders f;
    f.home = "/home/u";
    f.desktop = "/home/u/Desktop";
    f.documents = "/home/u/Docs";
    f.downloads = "/data/dl";
    return f;
}

struct Case {
    std::string path;
    bool admitted;
};

TEST(FsScope, admits_the_user_folders_and_their_direct_entries_only) {
    // The picks add a file that lies deep below no user folder and a folder with its direct
    // entries, beside the table's entries.
    auto picked = std::make_shared<PickedPaths>();
    picked->admit_file("/srv/cal/deep/picked.ics");
    picked->admit_folder("/srv/folder");
    FsScope scope(config::build_command_access_table().global_scopes.at("fs"), folders(), picked);
    // The upper-case rows show that matching counts letter case; the NUL row gives the length 11
    // so that the byte stays in the string instead of ending it.
    const Case cases[] = {
        {"/home/u", true},
        {"/home/u/.bashrc", true},
        {"/home/u/Desktop", true},
        {"/home/u/Desktop/ics-export", true},
        {"/home/u/Docs", true},
        {"/home/u/Docs/a.ics", true},
        {"/data/dl", true},
        {"/data/dl/a.ics", true},
        {"//home//u//Desktop/ics-export/", true},
        {"/home/u/Desktop/ics-export/x.ics", false},  // grandchild of the desktop
        {"/home/u/Docs/sub/a.ics", false},
        {"/home/u/a/b", false},
        {"/data", false},
        {"/etc/passwd", false},
        {"/", false},
        {"/home/u/Docs/../../../etc/passwd", false},
        {"/home/u/Docs/..", false},
        {"/home/u/./Desktop", false},
        {"home/u/Desktop", false},
        {"", false},
        {std::string("/home/u/x\0y", 11), false},
        {"/HOME/U/Desktop", false},
        {"/home/u/desktop/ics-export", false},  // "/home/u/desktop" itself is a direct entry of home; below it is not
        {"/srv/cal/deep/picked.ics", true},
        {"/srv/cal/deep/other.ics", false},  // a dropped file outside the folders is not admitted
        {"/srv/cal/deep", false},
        {"/srv/folder", true},
        {"/srv/folder/a.ics", true},
        {"/srv/folder/sub/a.ics", false},
    };
    for (const Case& c : cases) {
        Result<std::string> decision = scope.check(c.path);
        EXPECT_EQ(decision.has_value(), c.admitted) << c.path;
        if (!decision) {
            // Each refusal must echo the path exactly as given, including the empty path and the
            // one with a NUL byte.
            EXPECT_EQ(decision.error(), "forbidden path: " + c.path);
        }
    }
    // The answer is the scoped form, with doubled and trailing separators gone.
    EXPECT_EQ(scope.check("//home//u//Desktop/ics-export/").value(), "/home/u/Desktop/ics-export");
}

TEST(FsScope, deny_entries_win_and_unresolved_folders_admit_nothing) {
    config::AccessScope table{{"$HOME/*", "$DOWNLOAD", "$DOWNLOAD/*"}, {"$HOME/secret*"}};
    UserFolders f;
    f.home = "/home/u";  // no downloads folder known
    // A null pointer means there are no picks, and admitting_folder skips them.
    FsScope scope(table, f, nullptr);
    EXPECT_TRUE(scope.check("/home/u/notes"));
    EXPECT_FALSE(scope.check("/home/u/secrets"));
    EXPECT_FALSE(scope.check("/"));
    EXPECT_FALSE(scope.check("/x"));
}

// A real tree with links in and out of the user folders: the Desktop itself is a link to another disk.
class FsScopeLinks : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/calyvex-links.XXXXXX";
        // canonical resolves any link in the temporary folder's own path, so the expected answers
        // built from root_ are in resolved form.
        root_ = std::filesystem::canonical(mkdtemp(pattern)).string();
        namespace fs = std::filesystem;
        for (const char* folder : {"/home/Docs/sub", "/disk/Desktop", "/picked"})
            fs::create_directories(root_ + folder);
        std::ofstream(root_ + "/home/notes.ics") << "x";
        std::ofstream(root_ + "/home/Docs/sub/deep.ics") << "x";
        // The desktop is a link to another folder, so its resolved form '/disk/Desktop' is
        // admitted as a second base. The other links lead to '/', to '/etc', to a direct entry of
        // home, to two levels below Documents, and out of the picked folder.
        fs::create_directory_symlink(root_ + "/disk/Desktop", root_ + "/home/Desktop");
        fs::create_directory_symlink("/", root_ + "/home/to-root");
        fs::create_directory_symlink("/etc", root_ + "/home/Docs/to-etc");
        fs::create_symlink("../notes.ics", root_ + "/home/Docs/notes-link.ics");
        fs::create_symlink(root_ + "/home/Docs/sub/deep.ics", root_ + "/home/Docs/deep-link.ics");
        fs::create_directory_symlink("/", root_ + "/home/Desktop/to-root");
        fs::create_directory_symlink(root_ + "/disk", root_ + "/picked/to-disk");
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    std::string root_;
};

TEST_F(FsScopeLinks, a_link_is_admitted_only_when_the_place_it_leads_to_is_admitted) {
    UserFolders f;
    f.home = root_ + "/home";
    f.desktop = root_ + "/home/Desktop";
    f.documents = root_ + "/home/Docs";
    f.downloads = root_ + "/home/Downloads";
    auto picked = std::make_shared<PickedPaths>();
    picked->admit_folder(root_ + "/picked");
    FsScope scope(config::build_command_access_table().global_scopes.at("fs"), f, picked);

    struct LinkCase {
        std::string path;
        bool follow_last;
        std::string answer;  // the resolved path, or empty when refused
    };
    const std::string home = root_ + "/home";
    // 'Desktop/ics-export' does not exist yet and keeps its tail once the Desktop link resolves.
    // With follow_last false, a link that is a direct entry of home is answered as itself.
    const LinkCase cases[] = {
        {home + "/to-root", true, ""},
        {home + "/Docs/to-etc", true, ""},
        {home + "/Docs/deep-link.ics", true, ""},  // leads two levels below the Documents folder
        {home + "/Desktop/to-root", true, ""},
        {root_ + "/picked/to-disk", true, ""},  // out of a picked folder
        {home + "/Docs/notes-link.ics", true, home + "/notes.ics"},
        {home + "/Desktop", true, root_ + "/disk/Desktop"},
        {home + "/Desktop/ics-export", true, root_ + "/disk/Desktop/ics-export"},  // not made yet
        {home + "/notes.ics", true, home + "/notes.ics"},
        {home + "/to-root", false, home + "/to-root"},  // the link itself, as lstat sees it
        {home + "/Docs/to-etc", false, home + "/Docs/to-etc"},
    };
    for (const LinkCase& c : cases) {
        Result<std::string> decision = scope.check(c.path, c.follow_last);
        if (c.answer.empty()) {
            // A success here is compared as its resolved path, so an unexpected admission prints
            // where it led.
            EXPECT_EQ(decision ? *decision : decision.error(), "forbidden path: " + c.path) << c.path;
        } else {
            // value_or shows a refusal as an empty answer.
            EXPECT_EQ(decision.value_or(""), c.answer) << c.path;
        }
    }
}

TEST(UserDirs, reads_home_relative_and_absolute_entries_and_skips_the_rest) {
    // Each skipped line breaks one rule: a relative value, '$HOME' followed by more letters, and
    // an unquoted value. The leading blanks before the templates line are allowed.
    auto named = parse_user_dirs(
        "# written by xdg-user-dirs-update\n"
        "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
        "XDG_DOCUMENTS_DIR=\"/data/Docs/\"\n"
        "XDG_DOWNLOAD_DIR=\"$HOME/My \\\"Downloads\\\"\"\n"
        "XDG_MUSIC_DIR=\"relative/music\"\n"
        "XDG_VIDEOS_DIR=\"$HOMEVIDEOS\"\n"
        "XDG_PICTURES_DIR=$HOME/Pictures\n"
        "  XDG_TEMPLATES_DIR=\"$HOME\"\n",
        "/home/u");
    EXPECT_EQ(named["DESKTOP"], "/home/u/Schreibtisch");
    EXPECT_EQ(named["DOCUMENTS"], "/data/Docs");
    // The escaped quotes come out as plain quotes inside the value.
    EXPECT_EQ(named["DOWNLOAD"], "/home/u/My \"Downloads\"");
    EXPECT_EQ(named["TEMPLATES"], "/home/u");
    EXPECT_FALSE(named.contains("MUSIC"));
    EXPECT_FALSE(named.contains("VIDEOS"));
    EXPECT_FALSE(named.contains("PICTURES"));
}

TEST(UserDirs, resolves_from_the_config_file_and_falls_back_like_xdg_user_dir) {
    char pattern[] = "/tmp/calyvex-dirs.XXXXXX";
    // HOME has a trailing slash, which resolve_user_folders drops; the unnamed downloads folder
    // falls back to home and the desktop to home/Desktop.
    std::string config = mkdtemp(pattern);
    std::ofstream(config + "/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    auto env = [&](const std::string& name) -> std::optional<std::string> {
        if (name == "HOME")
            return "/home/u/";
        if (name == "XDG_CONFIG_HOME")
            return config;
        return std::nullopt;
    };
    UserFolders f = resolve_user_folders(env);
    // The folder is removed before the checks, since resolving has already read the file.
    std::filesystem::remove_all(config);
    EXPECT_EQ(f.home, "/home/u");
    EXPECT_EQ(f.documents, "/home/u/Dokumente");
    EXPECT_EQ(f.desktop, "/home/u/Desktop");
    EXPECT_EQ(f.downloads, "/home/u");
}

}  // namespace
}  // namespace calyvex::framework
