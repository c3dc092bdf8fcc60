/*
 * Tests folder derivation through a fake EnvLookup built from a map, and folder creation against
 * real files under a fresh /tmp folder that each PrivateFolders test gets and removes. Stem and
 * root rules run as tables; the long-stem test checks the shortened name's prefix, digest, length
 * and character boundary; the private-folder tests read modes with stat and, when run as root,
 * whether another user can still open a file.
 */
#include "platform/folders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <optional>

#include "platform/utf8.h"

namespace calyvex::platform {
namespace {

EnvLookup fake_env(std::map<std::string, std::string> values) {
    // The map is copied into the lambda, so the lookup outlives the caller's map; a name missing
    // from it reads as unset, unlike an empty value.
    return [values](const std::string& name) -> std::optional<std::string> {
        auto it = values.find(name);
        if (it == values.end()) {
            return std::nullopt;
        }
        return it->second;
    };
}

TEST(CheckpointStem, follows_the_stem_rule_of_both_separators) {
    // Each pair is an input path and its expected stem; "C:\\" and "/" have no name left once
    // separators go, so they give "unknown".
    const std::pair<std::string, std::string> cases[] = {
        {"/home/u/a.b.ics", "a.b"},
        {"C:\\Users\\u\\cal.ics", "cal"},
        {".ics", ".ics"},
        {"dir/.hidden.ics", ".hidden"},
        {"noext", "noext"},
        {"dir/", "dir"},
        {"dir\\sub\\\\", "sub"},
        {"C:\\", "unknown"},
        {"", "unknown"},
        {"/", "unknown"},
        {"a/.", "unknown"},
        {"a/..", "unknown"},
    };
    for (const auto& [path, stem] : cases) {
        EXPECT_EQ(checkpoint_stem(path), stem) << path;
    }
}

TEST(AppDataRoot, prefers_appdata_then_xdg_state_then_home) {
    struct Case {
        std::map<std::string, std::string> env;
        std::string root;
    };
    // One case per rule: an empty APPDATA and one that is not valid UTF-8 both fall through to
    // XDG_STATE_HOME, and a relative XDG_STATE_HOME falls through to HOME.
    const Case cases[] = {
        {{{"APPDATA", "/data"}, {"XDG_STATE_HOME", "/state"}, {"HOME", "/home/u"}}, "/data"},
        {{{"APPDATA", ""}, {"XDG_STATE_HOME", "/state"}, {"HOME", "/home/u"}}, "/state"},
        {{{"APPDATA", "bad\xFF"}, {"XDG_STATE_HOME", "/state"}}, "/state"},
        {{{"XDG_STATE_HOME", "relative"}, {"HOME", "/home/u"}}, "/home/u/.local/state"},
        {{{"HOME", "/home/u"}}, "/home/u/.local/state"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app_data_root(fake_env(c.env)), c.root);
    }
    // Without HOME the password database answers, so the root is still absolute.
    EXPECT_TRUE(app_data_root(fake_env({})).is_absolute());
}

TEST(CheckpointPath, joins_root_app_folder_and_stem) {
    const auto env = fake_env({{"APPDATA", "/data"}});
    EXPECT_EQ(checkpoint_path("/x/My Cal.ics", env), "/data/Fennoway/checkpoints/My Cal_checkpoint.json");
    EXPECT_EQ(checkpoint_path("C:\\", env), "/data/Fennoway/checkpoints/unknown_checkpoint.json");
    EXPECT_EQ(logs_folder(env), "/data/Fennoway/logs");
}

// A file system takes names of at most 255 bytes; the checkpoint's name and its temporaries must fit, and two long
// names must not share a checkpoint.
TEST(CheckpointPath, a_long_stem_is_shortened_with_a_digest_of_the_whole_stem) {
    const auto env = fake_env({{"APPDATA", "/data"}});
    const auto name_of = [&](const std::string& stem) {
        return checkpoint_path("/x/" + stem + ".ics", env).filename().string();
    };
    // 200 bytes is the longest stem kept whole; 246 bytes is over it and is cut to 180.
    const std::string two_hundred(200, 'a');
    EXPECT_EQ(name_of(two_hundred), two_hundred + "_checkpoint.json");
    const std::string long_stem(246, 'b');
    const std::string shortened = name_of(long_stem);
    EXPECT_TRUE(shortened.starts_with(std::string(180, 'b') + "~")) << shortened;
    EXPECT_TRUE(shortened.ends_with("_checkpoint.json")) << shortened;
    // The digest is FNV-1a 64 of the whole stem: a checkpoint written by an earlier version is still found.
    EXPECT_EQ(shortened, std::string(180, 'b') + "~cf92cdd575f65925_checkpoint.json");
    // The shortened name is 180 + 1 + 16 + 16 = 213 bytes; the 15 bytes of the ".x.12345678.tmp"
    // pattern bring it to 228, within 255.
    EXPECT_LE(shortened.size() + std::string(".x.12345678.tmp").size(), 255u);
    // The second stem differs only in its last byte, beyond the kept prefix, so only the digest
    // tells them apart.
    EXPECT_NE(name_of(long_stem), name_of(std::string(245, 'b') + "c"));
    EXPECT_EQ(name_of(long_stem), shortened) << "the same input always gets the same checkpoint";
    // A cut never splits a character: 179 single bytes, then two-byte characters.
    std::string accented(179, 'e');
    // 179 + 60 bytes exceeds 200, and byte 180 falls inside a character, so the cut must move back
    // to 179.
    for (int i = 0; i < 30; ++i) {
        accented += "\xC3\xA9";
    }
    EXPECT_TRUE(is_valid_utf8(name_of(accented))) << name_of(accented);
}

class PrivateFolders : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/calyvex-folders-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base_ = pattern;
    }
    // remove_all after each test keeps one test's folders, links and files from reaching the next.
    void TearDown() override { std::filesystem::remove_all(base_); }
    std::filesystem::path base_;
};

mode_t mode_of(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0);
    return info.st_mode & 0777;
}

TEST_F(PrivateFolders, creates_nested_folders_readable_only_by_the_user) {
    const auto folder = base_ / "a" / "b" / "c";
    ASSERT_TRUE(create_private_folders(folder).has_value());
    EXPECT_EQ(mode_of(base_ / "a"), 0700u);
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_TRUE(create_private_folders(folder).has_value());
}

TEST_F(PrivateFolders, refuses_a_file_in_place_of_a_folder) {
    const auto file = base_ / "file";
    ASSERT_EQ(close(creat(file.c_str(), 0600)), 0);
    EXPECT_FALSE(create_private_folders(file / "sub").has_value());
}

// Whether a user other than this one can read the file: a child that becomes "nobody" tries. Without the right to
// change user the test cannot look.
std::optional<bool> another_user_reads(const std::filesystem::path& file) {
    // Without euid 0 the child could not switch users, so nullopt is returned and the callers'
    // checks accept it.
    if (geteuid() != 0) {
        return std::nullopt;
    }
    const pid_t child = fork();
    if (child == 0) {
        // Exit code 2 marks a failed switch, apart from 1 for a refused open, so the parent can
        // tell them apart.
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(2);
        }
        const int fd = open(file.c_str(), O_RDONLY);
        _exit(fd >= 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "the child could not become another user";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The web view's storage: made 0700 when missing, and an existing folder made with the default umask (0755, its
// files 0644) narrowed at start, so another user reads none of it.
TEST_F(PrivateFolders, a_private_folder_is_made_or_narrowed_to_the_user_alone) {
    // mkdtemp made the base 0700; widening it lets another user reach the files below, as under a
    // default umask.
    chmod(base_.c_str(), 0755);
    const auto made = base_ / "share" / "made";
    ASSERT_TRUE(make_private_folder(made).has_value());
    EXPECT_EQ(mode_of(made), 0700u);

    const auto existing = base_ / "existing";
    std::filesystem::create_directories(existing / "localstorage");
    chmod(existing.c_str(), 0755);
    chmod((existing / "localstorage").c_str(), 0755);
    const auto stored = existing / "localstorage" / "calyvex_localhost_0.localstorage";
    ASSERT_EQ(close(creat(stored.c_str(), 0644)), 0);
    // Comparing against false accepts both true and nullopt, so without root the fixture check
    // passes without looking.
    EXPECT_NE(another_user_reads(stored), std::optional<bool>(false)) << "the fixture is not readable to begin with";
    ASSERT_TRUE(make_private_folder(existing).has_value());
    EXPECT_EQ(mode_of(existing), 0700u);
    // Likewise only a definite true fails: after narrowing, the other user must not open the file.
    EXPECT_NE(another_user_reads(stored), std::optional<bool>(true));

    const auto file = base_ / "file";
    ASSERT_EQ(close(creat(file.c_str(), 0600)), 0);
    EXPECT_FALSE(make_private_folder(file).has_value());
}

TEST_F(PrivateFolders, temp_folder_is_private_and_refuses_a_link) {
    const auto env = fake_env({{"XDG_RUNTIME_DIR", base_.string()}});
    auto folder = private_temp_folder(env);
    ASSERT_TRUE(folder.has_value()) << folder.error();
    EXPECT_EQ(*folder, base_ / "calyvex");
    EXPECT_EQ(mode_of(*folder), 0700u);

    // Widening our own folder to 0755 and calling again checks that it is narrowed back.
    chmod(folder->c_str(), 0755);
    ASSERT_TRUE(private_temp_folder(env).has_value());
    EXPECT_EQ(mode_of(*folder), 0700u);

    std::filesystem::remove(*folder);
    std::filesystem::create_directory(base_ / "elsewhere");
    // A link to a folder of ours still fails, because lstat sees the link itself.
    std::filesystem::create_directory_symlink(base_ / "elsewhere", *folder);
    EXPECT_FALSE(private_temp_folder(env).has_value());
}

}  // namespace
}  // namespace calyvex::platform
