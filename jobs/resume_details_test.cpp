/*
 * Writes a checkpoint of each kind into the test's application-data tree and checks what
 * pst_resume_details answers for each input. A whole checkpoint gives the run's fields and a
 * missing one gives null. A truncated one, one without Format, a named pipe and a folder each give
 * an Error beside CheckpointPath. An input path with no file name fails the call itself.
 */
#include "jobs/resume_details.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "engine/test_folders.h"

namespace calyvex::jobs {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(ResumeDetails, tells_the_interrupted_run_or_why_its_checkpoint_cannot_be_read) {
    engine::TestFolders folders;
    const fs::path checkpoints = folders.app_data() / "Fennoway" / "checkpoints";
    fs::create_directories(checkpoints);
    // This holds more keys than the answer carries; only the five identity fields come back.
    const json written = {
        {"Version", 1},     {"InputPath", "/data/team.ics"}, {"InputSize", 10},       {"InputMtime", 5},
        {"Format", "EML"},  {"OutputDirectory", "/out"},     {"OptionsHash", "0123"}, {"NextIndex", 41},
        {"TotalItems", 90}, {"OutputFiles", json::array()}};
    std::ofstream(checkpoints / "team_checkpoint.json") << written.dump();
    // The first 40 bytes of the dump end mid-object, so parsing fails.
    std::ofstream(checkpoints / "cut_checkpoint.json") << written.dump().substr(0, 40);
    json no_format = written;
    no_format.erase("Format");
    std::ofstream(checkpoints / "old_checkpoint.json") << no_format.dump();
    // A named pipe under the checkpoint's name is refused without waiting for a writer.
    ASSERT_EQ(::mkfifo((checkpoints / "pipe_checkpoint.json").c_str(), 0600), 0);
    // A directory under the checkpoint's name fails the regular-file check.
    fs::create_directories(checkpoints / "folder_checkpoint.json");

    const auto path_of = [&](const std::string& stem) { return (checkpoints / (stem + "_checkpoint.json")).string(); };
    const std::vector<std::pair<std::string, json>> cases = {
        {"/data/team.ics",
         {{"CheckpointPath", path_of("team")},
          {"InputPath", "/data/team.ics"},
          {"Format", "EML"},
          {"OutputDirectory", "/out"},
          {"NextIndex", 41},
          {"TotalItems", 90}}},
        {"/data/none.ics", nullptr},
        {"/data/old.ics", {{"CheckpointPath", path_of("old")}, {"Error", "Checkpoint has no text Format"}}},
        {"/data/pipe.ics", {{"CheckpointPath", path_of("pipe")}, {"Error", "Not a regular file"}}},
        {"/data/folder.ics", {{"CheckpointPath", path_of("folder")}, {"Error", "Not a regular file"}}},
    };
    // Each input's stem selects its checkpoint, as path_of shows: /data/team.ics reads
    // team_checkpoint.json.
    for (const auto& [input, expected] : cases) {
        const auto details = pst_resume_details(input, folders.env());
        ASSERT_TRUE(details) << input << ": " << details.error();
        EXPECT_EQ(*details, expected) << input;
    }
    const auto cut = pst_resume_details("/data/cut.ics", folders.env());
    ASSERT_TRUE(cut);
    // Only the prefix of the parser's message is fixed here.
    EXPECT_TRUE((*cut)["Error"].get<std::string>().starts_with("[json.exception.parse_error")) << cut->dump();
    // "/" has no file name, so the call fails outright instead of answering an Error field.
    EXPECT_EQ(pst_resume_details("/", folders.env()).error(), "Invalid PST file path");
}

}  // namespace
}  // namespace calyvex::jobs
