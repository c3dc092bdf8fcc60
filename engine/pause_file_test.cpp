/*
 * Exercises pst_pause and pst_resume against TestFolders, whose env points the private temporary
 * folder at a scratch location. The tests cover a pause, re-pause and resume cycle, refused IDs, a
 * directory or a symbolic link already at the pause path, and a temporary folder that cannot be
 * used. files_in counts folder entries to show that no stray file appeared.
 */
#include "engine/pause_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "engine/test_folders.h"

namespace calyvex::engine {
namespace {

namespace fs = std::filesystem;

std::size_t files_in(const fs::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) {
        ++count;
    }
    return count;
}

TEST(PauseAndResume, pause_twice_leaves_one_empty_file_and_resume_removes_it) {
    TestFolders folders;
    const auto env = folders.env();
    const fs::path pause_file = folders.temp() / "pst_pause_conv_1700000000000";

    EXPECT_EQ(pst_pause("conv_1700000000000", env), "Conversion paused");
    { std::ofstream(pause_file) << "left by someone"; }
    // The text written between the two pauses shows that a second pause truncates the existing
    // file to zero bytes instead of failing, and leaves exactly one entry in the folder.
    EXPECT_EQ(pst_pause("conv_1700000000000", env), "Conversion paused");
    EXPECT_EQ(fs::file_size(pause_file), 0u);
    EXPECT_EQ(files_in(folders.temp()), 1u);

    EXPECT_EQ(pst_resume("conv_1700000000000", env), "Conversion resumed");
    EXPECT_FALSE(fs::exists(pause_file));
    EXPECT_EQ(pst_resume("conv_1700000000000", env), "Conversion was not paused");
}

TEST(PauseAndResume, any_identifier_of_safe_characters_gets_a_pause_file) {
    TestFolders folders;
    EXPECT_EQ(pst_pause("never-ran_42", folders.env()), "Conversion paused");
    EXPECT_TRUE(fs::exists(folders.temp() / "pst_pause_never-ran_42"));
}

TEST(PauseAndResume, an_unusable_identifier_is_refused_and_touches_no_file) {
    TestFolders folders;
    const auto env = folders.env();
    ASSERT_TRUE(pause_file_path("x", env));  // the folder exists, so anything created would show
    { std::ofstream(folders.root() / "victim") << "keep"; }
    // Each ID breaks the alphabet in one way: empty, either path separator, a colon, a dot, a
    // space or a trailing newline. Resume must refuse them too, and the victim file one level up
    // must survive the "../victim" attempt.
    for (const std::string id : {"", "../victim", "a/b", "a\\b", "c:d", "a.b", "a b", "conv_1\n"}) {
        auto paused = pst_pause(id, env);
        ASSERT_FALSE(paused) << id;
        EXPECT_NE(paused.error().find("Invalid conversion ID"), std::string::npos) << paused.error();
        EXPECT_FALSE(pst_resume(id, env)) << id;
    }
    EXPECT_EQ(files_in(folders.temp()), 0u);
    EXPECT_TRUE(fs::exists(folders.root() / "victim"));
}

TEST(PauseAndResume, a_pause_path_that_cannot_be_written_counts_as_already_paused_and_stays) {
    TestFolders folders;
    const auto env = folders.env();
    ASSERT_TRUE(pause_file_path("conv_1", env));
    // A directory at the pause path makes open fail while lstat still finds it, and unlink then
    // fails on it, so resume reports the system reason and the directory stays in place.
    fs::create_directory(folders.temp() / "pst_pause_conv_1");
    EXPECT_EQ(pst_pause("conv_1", env), "Conversion already paused");
    const auto resumed = pst_resume("conv_1", env);
    ASSERT_FALSE(resumed);
    EXPECT_TRUE(resumed.error().starts_with("Failed to remove pause file: ")) << resumed.error();
    EXPECT_TRUE(fs::is_directory(folders.temp() / "pst_pause_conv_1"));
}

TEST(PauseAndResume, a_link_at_the_pause_path_is_never_followed) {
    TestFolders folders;
    const auto env = folders.env();
    ASSERT_TRUE(pause_file_path("conv_2", env));
    const fs::path target = folders.root() / "target";
    { std::ofstream(target) << "precious"; }
    // The link's target holds 8 bytes. Unchanged sizes after both calls show that open did not
    // truncate it through the link and that unlink removed only the link.
    fs::create_symlink(target, folders.temp() / "pst_pause_conv_2");

    EXPECT_EQ(pst_pause("conv_2", env), "Conversion already paused");
    EXPECT_EQ(fs::file_size(target), 8u);
    EXPECT_EQ(pst_resume("conv_2", env), "Conversion resumed");
    EXPECT_FALSE(fs::exists(fs::symlink_status(folders.temp() / "pst_pause_conv_2")));
    EXPECT_EQ(fs::file_size(target), 8u);
}

TEST(PauseAndResume, an_unusable_temporary_folder_fails_with_the_reason) {
    TestFolders folders;
    // A plain file where the private folder should be.
    { std::ofstream(folders.temp()) << ""; }
    // Both calls fail while building the path and carry their own prefix: create for the pause,
    // remove for the resume.
    auto paused = pst_pause("conv_3", folders.env());
    ASSERT_FALSE(paused);
    EXPECT_TRUE(paused.error().starts_with("Failed to create pause file: ")) << paused.error();
    auto resumed = pst_resume("conv_3", folders.env());
    ASSERT_FALSE(resumed);
    EXPECT_TRUE(resumed.error().starts_with("Failed to remove pause file: ")) << resumed.error();
}

}  // namespace
}  // namespace calyvex::engine
