/*
 * Tests pst_resume_available against a scratch application-data folder, using entries named
 * "<stem>_checkpoint.json" under Fennoway/checkpoints.
 */
#include "jobs/resume_available.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/test_folders.h"

namespace calyvex::jobs {
namespace {

namespace fs = std::filesystem;

TEST(ResumeAvailable, finds_the_checkpoint_by_the_input_stem) {
    engine::TestFolders folders;
    const fs::path checkpoints = folders.app_data() / "Fennoway" / "checkpoints";
    fs::create_directories(checkpoints);
    std::ofstream(checkpoints / "a.b_checkpoint.json") << "{}";
    std::ofstream(checkpoints / ".ics_checkpoint.json") << "{}";
    // Anything under the name counts; the shell never opens it.
    fs::create_directories(checkpoints / "folder_checkpoint.json");

    // Windows and POSIX separators both give the stem "a.b", so only the last extension goes; a
    // trailing slash still finds it; ".ics" keeps its whole name as stem; a folder counts as
    // present; "other" has nothing and gives null.
    const std::vector<std::pair<std::string, nlohmann::json>> cases = {
        {"C:\\data\\a.b.ics", (checkpoints / "a.b_checkpoint.json").string()},
        {"/home/u/a.b.ics", (checkpoints / "a.b_checkpoint.json").string()},
        {"/home/u/a.b.ics/", (checkpoints / "a.b_checkpoint.json").string()},
        {"C:\\data\\.ics", (checkpoints / ".ics_checkpoint.json").string()},
        {"/data/folder.ics", (checkpoints / "folder_checkpoint.json").string()},
        {"/data/other.ics", nullptr},
    };
    for (const auto& [input, expected] : cases) {
        const auto available = pst_resume_available(input, folders.env());
        ASSERT_TRUE(available) << input << ": " << available.error();
        EXPECT_EQ(*available, expected) << input;
    }
}

TEST(ResumeAvailable, a_path_without_a_file_name_is_invalid) {
    engine::TestFolders folders;
    // Each input lacks a usable file name, so the path check rejects it before the
    // application-data root is consulted.
    for (const std::string input : {"", "C:\\", "/", "/data/..", "."}) {
        EXPECT_EQ(pst_resume_available(input, folders.env()).error(), "Invalid PST file path") << input;
    }
}

}  // namespace
}  // namespace calyvex::jobs
