/*
 * Tests pst_read_logs against a scratch application-data folder supplied by engine::TestFolders.
 * Each test writes files with chosen modification times under Fennoway/logs and compares the
 * returned lines. Together they cover picking the newest regular file, following links, order on
 * ties, line splitting, empty cases and the UTF-8 failure.
 */
#include "jobs/engine_logs.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/test_folders.h"

namespace calyvex::jobs {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

class EngineLogs : public ::testing::Test {
  protected:
    fs::path logs() const { return folders.app_data() / "Fennoway" / "logs"; }
    // Binary mode keeps '\r' bytes as written. The temporary stream is closed at the end of its
    // statement, so the time set afterwards is not overwritten by the write.
    fs::path write_log(const std::string& name, const std::string& text, fs::file_time_type modified) {
        fs::create_directories(logs());
        const fs::path path = logs() / name;
        std::ofstream(path, std::ios::binary) << text;
        fs::last_write_time(path, modified);
        return path;
    }

    engine::TestFolders folders;
    // An hour in the past, so offsets of a few seconds never reach the future.
    const fs::file_time_type base = fs::file_time_type::clock::now() - std::chrono::hours(1);
};

TEST_F(EngineLogs, reads_the_newest_regular_file_and_never_a_folder) {
    write_log("engine-old.log", "old\n", base);
    write_log("engine-new.log", "a\r\nb\n", base + std::chrono::seconds(10));
    fs::create_directories(logs() / "newer-folder");
    // The folder is the newest entry but is skipped as not a regular file, so the ten-second file
    // wins.
    fs::last_write_time(logs() / "newer-folder", base + std::chrono::seconds(20));

    EXPECT_EQ(pst_read_logs(folders.env()), (Lines{"a", "b"}));
}

TEST_F(EngineLogs, a_link_to_a_file_counts_as_a_file) {
    write_log("engine-old.log", "old\n", base);
    // "../outside.log" places the target beside the logs folder, so only the link is listed; its
    // status follows to the target, whose time of base plus 30 seconds is newest.
    const fs::path target = write_log("../outside.log", "linked\n", base + std::chrono::seconds(30));
    fs::create_symlink(target, logs() / "engine-link.log");

    EXPECT_EQ(pst_read_logs(folders.env()), (Lines{"linked"}));
}

TEST_F(EngineLogs, of_equal_times_the_first_listed_file_is_read) {
    write_log("one.log", "one\n", base);
    write_log("two.log", "two\n", base);
    // The winner on a tie depends on listing order, so the test asks the iterator which file comes
    // first instead of assuming.
    const std::string first = fs::directory_iterator(logs())->path().filename() == "one.log" ? "one" : "two";

    EXPECT_EQ(pst_read_logs(folders.env()), (Lines{first}));
}

TEST_F(EngineLogs, splits_only_at_line_feeds) {
    const std::vector<std::pair<std::string, Lines>> cases = {
        {"", {}}, {"\n", {""}}, {"a\n\nb", {"a", "", "b"}}, {"a\rb\r\n", {"a\rb"}}, {"last\r", {"last\r"}},
    };
    for (const auto& [text, lines] : cases) {
        // Each case overwrites the same file; "last\r" keeps its '\r' because no feed follows it.
        write_log("engine.log", text, base);
        EXPECT_EQ(pst_read_logs(folders.env()), lines) << text;
    }
}

TEST_F(EngineLogs, no_folder_or_no_regular_file_gives_no_lines) {
    // Nothing has been written yet, so the logs folder does not exist.
    EXPECT_EQ(pst_read_logs(folders.env()), Lines{});
    fs::create_directories(logs() / "only-a-folder");
    EXPECT_EQ(pst_read_logs(folders.env()), Lines{});
}

TEST_F(EngineLogs, a_newest_file_that_is_not_utf8_fails_without_trying_an_older_one) {
    write_log("engine-old.log", "fine\n", base);
    write_log("engine-new.log", "bad \xff byte\n", base + std::chrono::seconds(5));

    const auto lines = pst_read_logs(folders.env());
    ASSERT_FALSE(lines);
    EXPECT_NE(lines.error().find("UTF-8"), std::string::npos);
}

}  // namespace
}  // namespace calyvex::jobs
