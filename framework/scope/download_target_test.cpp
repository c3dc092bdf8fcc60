/*
 * Tests the download naming rules against tables of suggested names, and the folder lookup and
 * file reservation inside a temporary home made for each test. The DownloadFolder fixture gives an
 * environment lookup that holds only HOME, so the user-dirs.dirs file it writes under home/.config
 * is the one that is read.
 */
#include "framework/scope/download_target.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace calyvex::framework {
namespace {

namespace fs = std::filesystem;

struct NameCase {
    std::string suggested;
    std::string saved;
};

TEST(DownloadTarget, makes_one_safe_component_without_a_leading_dot) {
    // '../../etc/passwd' becomes '.._.._etc_passwd' once slashes turn to '_', then loses its two
    // leading dots. The last two rows test the 200-byte cut: the extension goes with the tail, and
    // a two-byte 'é' that would end at byte 201 is dropped whole.
    const NameCase cases[] = {
        {"report.pdf", "report.pdf"},
        {"../../etc/passwd", "_.._etc_passwd"},
        {"..", "download"},
        {".", "download"},
        {"", "download"},
        {".bashrc", "bashrc"},
        {"  . hidden.txt", "hidden.txt"},
        {"a\\b/c.txt", "a_b_c.txt"},
        {"line\nbreak\t.txt", "line_break_.txt"},
        {"trailing. . ", "trailing"},
        {"Ünïcödé.txt", "Ünïcödé.txt"},
        {std::string("bad\xff.txt"), "bad\xEF\xBF\xBD.txt"},
        {std::string(300, 'a') + ".txt", std::string(200, 'a')},
        {std::string(199, 'a') + "é", std::string(199, 'a')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(safe_download_name(c.suggested), c.saved) << c.suggested;
}

TEST(DownloadTarget, numbers_a_name_before_its_last_dot) {
    // 'archive.tar.gz' shows that only the last dot takes the number.
    const std::tuple<std::string, int, std::string> cases[] = {
        {"report.pdf", 0, "report.pdf"},       {"report.pdf", 1, "report (1).pdf"},
        {"report.pdf", 12, "report (12).pdf"}, {"archive.tar.gz", 2, "archive.tar (2).gz"},
        {"README", 1, "README (1)"},           {"download", 3, "download (3)"},
    };
    for (const auto& [name, n, numbered] : cases)
        EXPECT_EQ(numbered_download_name(name, n), numbered) << name;
}

class DownloadFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep each test in its own tree, and remove_all clears
        // any tree left from an earlier run.
        root_ = fs::temp_directory_path() / ("calyvex-download-test-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "home" / ".config");
    }
    void TearDown() override { fs::remove_all(root_); }

    platform::EnvLookup env() const {
        // With no XDG_CONFIG_HOME set, named_user_folders reads <home>/.config/user-dirs.dirs.
        std::map<std::string, std::string> vars{{"HOME", (root_ / "home").string()}};
        return [vars](const std::string& name) -> std::optional<std::string> {
            auto it = vars.find(name);
            if (it == vars.end())
                return std::nullopt;
            return it->second;
        };
    }
    void write_user_dirs(const std::string& text) const {
        std::ofstream(root_ / "home" / ".config" / "user-dirs.dirs") << text;
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path root_;
};

TEST_F(DownloadFolder, takes_the_folder_user_dirs_names_else_home_downloads) {
    EXPECT_EQ(downloads_folder(env()), root_ / "home" / "Downloads");
    write_user_dirs("XDG_DESKTOP_DIR=\"$HOME/Desk\"\n");
    EXPECT_EQ(downloads_folder(env()), root_ / "home" / "Downloads");
    // A name with a space is kept whole, and the last value shows that its trailing separator is
    // dropped.
    write_user_dirs("# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Fetched files\"\n");
    EXPECT_EQ(downloads_folder(env()), root_ / "home" / "Fetched files");
    write_user_dirs("XDG_DOWNLOAD_DIR=\"/srv/incoming/\"\n");
    EXPECT_EQ(downloads_folder(env()), fs::path("/srv/incoming"));
}

TEST_F(DownloadFolder, creates_the_folder_and_never_reuses_a_name) {
    fs::path folder = root_ / "home" / "Downloads";
    auto first = reserve_download_file(folder, "notes.txt");
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, folder / "notes.txt");
    // Writing into the first file makes it non-empty, and the final read checks that no later
    // reservation reopened or replaced it.
    std::ofstream(*first) << "first";

    auto second = reserve_download_file(folder, "notes.txt");
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*second, folder / "notes (1).txt");
    // '../notes.txt' cleans to '_notes.txt', a different free name, so it gets no number and the
    // next 'notes.txt' takes '(2)'.
    auto third = reserve_download_file(folder, "../notes.txt");
    ASSERT_TRUE(third) << third.error();
    EXPECT_EQ(*third, folder / "_notes.txt");
    auto fourth = reserve_download_file(folder, "notes.txt");
    ASSERT_TRUE(fourth);
    EXPECT_EQ(*fourth, folder / "notes (2).txt");
    EXPECT_EQ(read(folder / "notes.txt"), "first");
}

TEST_F(DownloadFolder, passes_by_a_link_without_following_it) {
    fs::path folder = root_ / "home" / "Downloads";
    fs::create_directories(folder);
    std::ofstream(root_ / "target") << "kept";
    // One taken name is a link to a real file and the next is a dangling link; both count as
    // taken, and neither target is written or created.
    fs::create_symlink(root_ / "target", folder / "plan.ics");
    fs::create_symlink(root_ / "missing", folder / "plan (1).ics");
    auto reserved = reserve_download_file(folder, "plan.ics");
    ASSERT_TRUE(reserved) << reserved.error();
    EXPECT_EQ(*reserved, folder / "plan (2).ics");
    EXPECT_EQ(read(root_ / "target"), "kept");
    EXPECT_FALSE(fs::exists(root_ / "missing"));
}

TEST_F(DownloadFolder, fails_with_the_reason_where_nothing_can_be_created) {
    std::ofstream(root_ / "file") << "x";
    // The folder's parent is a regular file, so creating the folder fails with the system's
    // reason; an empty folder path is refused before anything is created.
    auto blocked = reserve_download_file(root_ / "file" / "Downloads", "a.txt");
    ASSERT_FALSE(blocked);
    EXPECT_NE(blocked.error().find("cannot create"), std::string::npos) << blocked.error();
    EXPECT_FALSE(reserve_download_file("", "a.txt"));
}

TEST_F(DownloadFolder, releases_only_a_reservation_that_stayed_empty) {
    fs::path folder = root_ / "dl";
    auto empty = reserve_download_file(folder, "a.txt");
    auto filled = reserve_download_file(folder, "b.txt");
    ASSERT_TRUE(empty && filled);
    // Only b.txt gets bytes, so releasing removes the empty a.txt and leaves b.txt.
    std::ofstream(*filled) << "bytes";
    release_download_file(*empty);
    release_download_file(*filled);
    EXPECT_FALSE(fs::exists(*empty));
    EXPECT_EQ(read(*filled), "bytes");
}

}  // namespace
}  // namespace calyvex::framework
