/*
 * Checks the log's line format and file mode, the move to a numbered file once the day's file is
 * full, pruning by count and age, and that an uncreatable folder throws neither on writing nor on
 * pruning.
 */
#include "calendar-engine/engine_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "calendar-engine/test_support.h"

namespace calyvex::calendar_engine {
namespace {

using testing::ScratchFolder;

// 2024-05-02T08:15:30.123Z
constexpr std::int64_t NOW = 1714637730123;

TEST(EngineLog, appends_one_line_an_event_without_control_characters) {
    ScratchFolder scratch;
    const auto folder = scratch.path() / "logs";
    // The fixed clock pins every line's timestamp and the day's file name to NOW.
    const EngineLog log(folder, "explore", [] { return NOW; });
    log.info("explore /tmp/a\nb\x01.ics");
    log.warn("bad \xFF byte");
    const std::string text = testing::read_file(folder / "engine-2024-05-02.log");
    const std::string pid = std::to_string(getpid());
    // Each line is timestamp, pid, command, level and message; the newline became a space, the
    // \x01 byte was dropped and the lone 0xFF byte was replaced, so one event stays one line.
    EXPECT_EQ(text, "2024-05-02T08:15:30.123Z pid=" + pid + " explore INFO explore /tmp/a b.ics\n" +
                        "2024-05-02T08:15:30.123Z pid=" + pid + " explore WARN bad \xEF\xBF\xBD byte\n");
    struct stat info {};
    ASSERT_EQ(stat((folder / "engine-2024-05-02.log").c_str(), &info), 0);
    // Only the owner may read or write the log.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(EngineLog, continues_in_the_next_free_numbered_file_once_a_file_is_full) {
    ScratchFolder scratch;
    const auto folder = scratch.path();
    // Both files already hold exactly 1 MiB, so neither takes another line and the next free
    // number is 2.
    std::ofstream(folder / "engine-2024-05-02.log") << std::string(1 << 20, 'x');
    std::ofstream(folder / "engine-2024-05-02.1.log") << std::string(1 << 20, 'x');
    const EngineLog log(folder, "extract", [] { return NOW; });
    log.error("failed");
    EXPECT_NE(testing::read_file(folder / "engine-2024-05-02.2.log").find("extract ERROR failed"), std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(folder / "engine-2024-05-02.log"), 1u << 20);
}

TEST(EngineLog, pruning_keeps_the_ten_newest_files_of_the_last_fortnight) {
    ScratchFolder scratch;
    const auto folder = scratch.path();
    const auto now = std::filesystem::file_time_type::clock::now();
    // File i is i hours old, so engine-2024-05-10.log is the newest by modification time and 05-22
    // the oldest; the name-newest 05-22 going shows the order is not taken from the date in the
    // name.
    for (int i = 0; i < 13; ++i) {
        const auto file = folder / ("engine-2024-05-" + std::to_string(10 + i) + ".log");
        std::ofstream(file) << "line\n";
        std::filesystem::last_write_time(file, now - std::chrono::hours(i));
    }
    const auto old = folder / "engine-2024-01-01.log";
    std::ofstream(old) << "line\n";
    std::filesystem::last_write_time(old, now - std::chrono::hours(24 * 15));
    // A file without the engine- prefix is left alone and not counted.
    std::ofstream(folder / "other.txt") << "kept\n";

    EngineLog(folder, "explore", [] { return NOW; }).prune();
    int left = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        left += entry.path().filename().string().starts_with("engine-") ? 1 : 0;
    }
    EXPECT_EQ(left, 10);
    EXPECT_TRUE(std::filesystem::exists(folder / "engine-2024-05-10.log")) << "the newest file stays";
    EXPECT_FALSE(std::filesystem::exists(folder / "engine-2024-05-22.log")) << "the oldest beyond ten goes";
    EXPECT_FALSE(std::filesystem::exists(old));
    EXPECT_TRUE(std::filesystem::exists(folder / "other.txt"));
}

TEST(EngineLog, an_unwritable_folder_never_fails_a_run) {
    ScratchFolder scratch;
    std::ofstream(scratch.path() / "file") << "x";
    // A path below a regular file cannot become a folder, so every write and the prune meet an
    // error.
    const EngineLog log(scratch.path() / "file" / "logs", "explore", [] { return NOW; });
    EXPECT_NO_THROW(log.info("dropped"));
    EXPECT_NO_THROW(log.prune());
}

}  // namespace
}  // namespace calyvex::calendar_engine
