// A run and its resume trust nothing they have not checked: the input read by every pass is the file the run started
// with, a resume goes on only over the same bytes and over finished files that are still there, and two runs that
// would write the same files never run at once.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "calendar-engine/commands/convert_test_support.h"

namespace calyvex::calendar_engine {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScratchFolder;
using testing::visible_files;
using testing::wait_until_paused;

constexpr int ITEMS = 30;

// `count` events, each with a subject and a start of its own; `tag` goes into every description, so that two
// calendars of one count differ in their bytes only there.
std::string numbered_calendar(int count, char tag = 'a') {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nX-WR-CALNAME:Numbered\r\n";
    for (int i = 1; i <= count; ++i) {
        const std::string day = (i % 28 + 1 < 10 ? "0" : "") + std::to_string(i % 28 + 1);
        text += "BEGIN:VEVENT\r\nUID:item-" + std::to_string(i) + "\r\nSUMMARY:Item " + std::to_string(i) +
                "\r\nDESCRIPTION:version " + std::string(1, tag) + "\r\nDTSTART:202405" + day +
                "T081530Z\r\nEND:VEVENT\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

// Sets the file's modification time back to what it was, as an editor that keeps it does.
void set_mtime(const fs::path& path, const struct timespec& mtime) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, mtime};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class ResumeChecks : public ::testing::Test {
  protected:
    fs::path appdata() const { return scratch_.path() / "appdata"; }
    fs::path checkpoints() const { return appdata() / "Fennoway" / "checkpoints"; }
    testing::ChildRun convert(const std::string& input, const std::string& format, const fs::path& out_dir,
                              const std::map<std::string, std::string>& overrides = {}) {
        return testing::run_engine(testing::convert_arguments(input, format, out_dir.string(), "", overrides),
                                   appdata());
    }
    // Runs until `items` are done and kills it there, paused, its checkpoint written: strace makes every look at
    // the pause file from the one before item `items` + 1 on find it.
    void kill_after(const std::string& input, const std::string& format, const fs::path& out_dir, int items) {
        ASSERT_TRUE(fs::exists("/usr/bin/strace")) << "scripts/setup installs strace";
        const fs::path pause = scratch_.path() / "never-made";
        testing::StreamingEngine run(
            testing::convert_arguments(input, format, out_dir.string(), pause.string()), appdata(), {},
            {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-P", pause.string(), "-e", "trace=newfstatat", "-e",
             "inject=newfstatat:retval=0:when=" + std::to_string(items + 1) + "+"});
        wait_until_paused(run);
        run.kill_now();
        ASSERT_FALSE(fs::exists(pause));
    }
    // Each converted file the answer names exists, and the answer names every file of the output.
    void expect_listed_files_exist(const nlohmann::json& answer, std::size_t expected) {
        EXPECT_EQ(answer["ConvertedFiles"].size(), expected);
        for (const auto& file : answer["ConvertedFiles"]) {
            EXPECT_TRUE(fs::exists(file.get<std::string>())) << file;
        }
    }
    ScratchFolder scratch_;
};

// The run reads the file again to write it: a file cut short or grown by then is a failure, never a success that
// converts part of the selection or items nobody selected. ICS runs a selection pass first, EML reads the file once
// more only to write.
TEST_F(ResumeChecks, a_file_truncated_or_appended_to_during_the_run_fails_and_says_so) {
    for (const std::string format : {"eml", "ics"}) {
        for (const std::string change : {"truncated", "appended to"}) {
            SCOPED_TRACE(format + ", " + change);
            ScratchFolder inputs;
            const std::string calendar = numbered_calendar(ITEMS);
            const std::string input = inputs.write("changing.ics", calendar);
            const fs::path pause = scratch_.path() / "pause";
            { std::ofstream(pause).put('\n'); }
            const fs::path answer = scratch_.path() / "answer.json";
            testing::StreamingEngine run(
                testing::convert_arguments(input, format, (scratch_.path() / ("out-" + format)).string(),
                                           pause.string()),
                appdata(), answer);
            // Held before its first item: both passes have opened the file.
            wait_until_paused(run);
            if (change == "truncated") {
                ASSERT_EQ(truncate(input.c_str(), static_cast<off_t>(calendar.size() / 3)), 0);
            } else {
                std::ofstream(input, std::ios::app) << numbered_calendar(ITEMS, 'b');
            }
            fs::remove(pause);
            EXPECT_EQ(run.wait(), 1);
            auto failed = nlohmann::json::parse(read_file(answer), nullptr, false);
            EXPECT_FALSE(failed["Success"].get<bool>()) << failed;
            EXPECT_EQ(failed["Error"], "The calendar file changed during the conversion");
            auto resumed = convert(input, format, scratch_.path() / ("after-" + format), {{"--resume", "true"}});
            // The checkpoint of the failed run is kept, and describes a file that is no more.
            EXPECT_NE(testing::answer_of(resumed)["Message"].get<std::string>().find(
                          "checkpoint did not match; converted from the start"),
                      std::string::npos)
                << resumed.out;
        }
    }
}

// A resume goes on only over the bytes the killed run converted. An edit that keeps the size and the modification
// time is seen by the digest; any change starts the run over, and in a per-item format what the killed run wrote of
// the old calendar goes first, so that the folder holds one calendar's output.
TEST_F(ResumeChecks, a_resume_of_a_changed_file_starts_over_and_leaves_only_the_new_output) {
    struct Case {
        std::string format;
        std::string change;  // "in place": same size and time; "grown": one more item
    };
    const Case cases[] = {{"eml", "in place"}, {"eml", "grown"}, {"ics", "in place"}, {"html", "in place"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format + ", " + c.change);
        fs::remove_all(appdata());
        ScratchFolder inputs;
        const std::string input = inputs.write("edited.ics", numbered_calendar(ITEMS));
        const fs::path out_dir = scratch_.path() / ("out-" + c.format + "-" + c.change);
        kill_after(input, c.format, out_dir, 10);
        struct stat before {};
        ASSERT_EQ(stat(input.c_str(), &before), 0);
        inputs.write("edited.ics", numbered_calendar(c.change == "grown" ? ITEMS + 1 : ITEMS, 'b'));
        if (c.change == "in place") {
            set_mtime(input, before.st_mtim);
        }
        const fs::path reference = scratch_.path() / ("reference-" + c.format + "-" + c.change);
        ASSERT_EQ(testing::run_engine(testing::convert_arguments(input, c.format, reference.string(), "", {}),
                                      scratch_.path() / "reference-state")
                      .exit_code,
                  0);

        auto resumed = convert(input, c.format, out_dir, {{"--resume", "true"}});
        ASSERT_EQ(resumed.exit_code, 0) << resumed.out;
        auto answer = testing::answer_of(resumed);
        EXPECT_FALSE(answer["Resumed"].get<bool>()) << resumed.out;
        EXPECT_NE(answer["Message"].get<std::string>().find("(checkpoint did not match; converted from the start)"),
                  std::string::npos)
            << resumed.out;
        EXPECT_TRUE(visible_files(out_dir) == visible_files(reference)) << "the output mixes two calendars";
    }
}

// The files a checkpoint counts as finished are looked at before the resume trusts them: a file that is gone, or
// changed since, is written again under its own name, and the answer names only files that exist.
TEST_F(ResumeChecks, a_resume_writes_again_under_their_own_names_the_finished_files_that_are_gone_or_changed) {
    ScratchFolder inputs;
    const std::string input = inputs.write("kept.ics", numbered_calendar(ITEMS));
    const fs::path reference = scratch_.path() / "reference";
    ASSERT_EQ(convert(input, "eml", reference).exit_code, 0);
    const auto expected = visible_files(reference);
    for (const std::string loss : {"the output folder", "one file", "one changed file"}) {
        SCOPED_TRACE(loss);
        fs::remove_all(appdata());
        const fs::path out_dir = scratch_.path() / ("out-" + std::to_string(loss.size()));
        kill_after(input, "eml", out_dir, 10);
        const auto finished = visible_files(out_dir);
        ASSERT_FALSE(finished.empty());
        const fs::path first = out_dir / finished.begin()->first;
        if (loss == "the output folder") {
            fs::remove_all(out_dir);
        } else if (loss == "one file") {
            fs::remove(first);
        } else {
            std::ofstream(first, std::ios::app) << "changed";
        }
        auto resumed = convert(input, "eml", out_dir, {{"--resume", "true"}});
        ASSERT_EQ(resumed.exit_code, 0) << resumed.out;
        auto answer = testing::answer_of(resumed);
        EXPECT_EQ(answer["TotalConverted"], ITEMS);
        expect_listed_files_exist(answer, expected.size());
        EXPECT_TRUE(visible_files(out_dir) == expected) << "a file is missing, changed or numbered";
    }
}

// Names are stored byte for byte, so an input and an output folder whose names are not UTF-8 resume like any other.
TEST_F(ResumeChecks, a_file_name_that_is_not_utf8_is_resumed_byte_for_byte) {
    ScratchFolder inputs;
    const std::string input = inputs.write("Kalender_\xe4.ics", numbered_calendar(ITEMS));
    for (const std::string format : {"eml", "csv"}) {
        SCOPED_TRACE(format);
        const fs::path reference = scratch_.path() / ("reference-" + format);
        ASSERT_EQ(convert(input, format, reference).exit_code, 0);
        const fs::path out_dir = scratch_.path() / ("out_\xe4-" + format);
        kill_after(input, format, out_dir, 10);
        auto resumed = convert(input, format, out_dir, {{"--resume", "true"}});
        ASSERT_EQ(resumed.exit_code, 0) << resumed.out;
        auto answer = testing::answer_of(resumed);
        EXPECT_TRUE(answer["Resumed"].get<bool>()) << resumed.out;
        EXPECT_TRUE(visible_files(out_dir) == visible_files(reference)) << "numbered copies or a missing file";
        EXPECT_TRUE(fs::is_empty(checkpoints()));
    }
}

// Runs whose inputs have other names but whose files get the same safe name in one folder would remove each
// other's pending files: the second is refused while the first runs, and the first completes untouched.
TEST_F(ResumeChecks, two_runs_whose_names_meet_in_one_folder_do_not_run_at_once) {
    struct Case {
        std::string first;
        std::string second;
        std::string second_stem;
    };
    const Case cases[] = {
        {"a:b.ics", "a_b.ics", "a_b"},
        {std::string(120, 'n') + "1.ics", std::string(120, 'n') + "2.ics", std::string(120, 'n') + "2"}};
    for (const auto& c : cases) {
        for (const std::string format : {"eml", "mbox"}) {
            SCOPED_TRACE(c.second + " as " + format);
            fs::remove_all(appdata());
            ScratchFolder inputs;
            const std::string first = inputs.write(c.first, numbered_calendar(ITEMS));
            const std::string second = inputs.write(c.second, numbered_calendar(ITEMS, 'b'));
            const fs::path reference = scratch_.path() / "reference";
            fs::remove_all(reference);
            ASSERT_EQ(testing::run_engine(testing::convert_arguments(first, format, reference.string(), "", {}),
                                          scratch_.path() / "reference-state")
                          .exit_code,
                      0);
            const fs::path out_dir = scratch_.path() / ("out-" + format + std::to_string(c.first.size()));
            const fs::path pause = scratch_.path() / "pause";
            { std::ofstream(pause).put('\n'); }
            testing::StreamingEngine running(
                testing::convert_arguments(first, format, out_dir.string(), pause.string()), appdata());
            wait_until_paused(running);
            auto refused = convert(second, format, out_dir);
            EXPECT_EQ(refused.exit_code, 1) << refused.out;
            EXPECT_EQ(testing::answer_of(refused)["Error"],
                      "Another conversion of " + c.second_stem + " is running; wait for it to end");
            fs::remove(pause);
            EXPECT_EQ(running.wait(), 0);
            EXPECT_TRUE(visible_files(out_dir) == visible_files(reference));
        }
    }
}

// A full disk under the checkpoint folder: every checkpoint write fails (strace makes each rename of a checkpoint
// into place fail; the outputs are named by renameat2 or link). The run completes and says that a resume would not
// have found where it stood.
TEST_F(ResumeChecks, a_checkpoint_that_cannot_be_written_is_named_in_the_errors) {
    ASSERT_TRUE(fs::exists("/usr/bin/strace")) << "scripts/setup installs strace";
    ScratchFolder inputs;
    const std::string input = inputs.write("full.ics", numbered_calendar(ITEMS));
    for (const std::string format : {"eml", "ics"}) {
        SCOPED_TRACE(format);
        auto run = testing::run_engine_under_strace(
            appdata(), {"-o", "/dev/null", "-e", "trace=rename", "-e", "inject=rename:error=ENOSPC"},
            testing::convert_arguments(input, format, (scratch_.path() / ("out-" + format)).string(), "", {}));
        ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
        auto answer = testing::answer_of(run);
        EXPECT_TRUE(answer["Success"].get<bool>());
        EXPECT_EQ(answer["Errors"], nlohmann::json::array({"The checkpoint could not be written: No space left on "
                                                           "device; a resume will start over"}));
    }
}

// The end of a run is one step for a resume: killed after its outputs have their names, anywhere up to the removal
// of its locks, the run is answered by its resume, which writes nothing again and removes what the run left.
TEST_F(ResumeChecks, a_kill_between_the_commit_and_the_removal_of_the_lock_is_answered_without_writing_again) {
    ASSERT_TRUE(fs::exists("/usr/bin/strace")) << "scripts/setup installs strace";
    ScratchFolder inputs;
    const std::string input = inputs.write("ending.ics", numbered_calendar(ITEMS));
    for (const std::string format : {"eml", "ics", "html"}) {
        SCOPED_TRACE(format);
        const fs::path reference = scratch_.path() / ("reference-" + format);
        const fs::path trace = scratch_.path() / "trace";
        auto whole = testing::run_engine_under_strace(
            scratch_.path() / "reference-state", {"-o", trace.string(), "-e", "trace=unlink"},
            testing::convert_arguments(input, format, reference.string(), "", {}));
        ASSERT_EQ(whole.exit_code, 0) << whole.out;
        // The ordinal of the run's first removal of a lock file among its unlink calls.
        int ordinal = 0;
        int lock_removal = 0;
        std::istringstream lines(read_file(trace));
        for (std::string line; std::getline(lines, line) && lock_removal == 0;) {
            if (line.find("unlink(") != std::string::npos && line.find("resumed>") == std::string::npos) {
                ++ordinal;
                if (line.find(".lock\"") != std::string::npos) {
                    lock_removal = ordinal;
                }
            }
        }
        ASSERT_GT(lock_removal, 0) << read_file(trace);
        const fs::path out_dir = scratch_.path() / ("out-" + format);
        auto killed =
            testing::run_engine_under_strace(appdata(),
                                             {"-o", "/dev/null", "-e", "trace=unlink", "-e",
                                              "inject=unlink:signal=KILL:when=" + std::to_string(lock_removal)},
                                             testing::convert_arguments(input, format, out_dir.string(), "", {}));
        ASSERT_EQ(killed.exit_code, 128 + SIGKILL);
        const auto expected = visible_files(reference);
        ASSERT_TRUE(visible_files(out_dir) == expected) << "the killed run had named every output";

        auto resumed = convert(input, format, out_dir, {{"--resume", "true"}});
        ASSERT_EQ(resumed.exit_code, 0) << resumed.out;
        auto answer = testing::answer_of(resumed);
        EXPECT_EQ(answer["TotalConverted"], ITEMS);
        EXPECT_NE(answer["Message"].get<std::string>().find("(resumed after its last item)"), std::string::npos)
            << resumed.out;
        expect_listed_files_exist(answer, testing::answer_of(whole)["ConvertedFiles"].size());
        EXPECT_TRUE(visible_files(out_dir) == expected) << "the resume wrote a file again";
        EXPECT_TRUE(fs::is_empty(checkpoints()));
    }
}

}  // namespace
}  // namespace calyvex::calendar_engine
