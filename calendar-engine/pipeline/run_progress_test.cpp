// The progress lines of a run: those printed while one item is made are throttled like the ones after each item, and
// none comes while the run is held by its pause file.

#include "calendar-engine/pipeline/run_progress.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "calendar-engine/test_support.h"

namespace calyvex::calendar_engine::pipeline {
namespace {

namespace fs = std::filesystem;

// Standard error as a file of the scratch folder, read back as its lines.
class ProgressLines {
  public:
    explicit ProgressLines(const fs::path& path)
        : path_(path), fd_(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {}
    ~ProgressLines() { close(fd_); }
    int fd() const { return fd_; }
    std::vector<std::string> lines() const {
        std::ifstream in(path_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

  private:
    fs::path path_;
    int fd_;
};

TEST(RunProgress, lines_within_an_item_say_converting_with_the_items_done) {
    testing::ScratchFolder scratch;
    ProgressLines out(scratch.path() / "stderr");
    RunProgress progress(out.fd(), 3, "", std::chrono::steady_clock::duration::zero());
    progress.converting(0);
    ASSERT_TRUE(progress.converted(1));
    progress.converting(1);
    progress.converting(1);
    EXPECT_EQ(out.lines(), (std::vector<std::string>{"PROGRESS:0:3:Converting", "PROGRESS:1:3:Converting",
                                                     "PROGRESS:1:3:Converting", "PROGRESS:1:3:Converting"}));
}

TEST(RunProgress, lines_within_an_item_are_throttled_with_the_others_but_the_last_is_not) {
    testing::ScratchFolder scratch;
    ProgressLines out(scratch.path() / "stderr");
    RunProgress progress(out.fd(), 2, "", std::chrono::hours(1));
    ASSERT_TRUE(progress.starting());
    progress.converting(0);
    ASSERT_TRUE(progress.converted(1));
    progress.converting(1);
    ASSERT_TRUE(progress.converted(2));
    EXPECT_EQ(out.lines(), (std::vector<std::string>{"PROGRESS:0:2:Starting", "PROGRESS:2:2:Converting"}));
}

TEST(RunProgress, no_line_within_an_item_comes_while_the_run_is_held) {
    testing::ScratchFolder scratch;
    ProgressLines out(scratch.path() / "stderr");
    const fs::path pause = scratch.path() / "pause";
    std::ofstream(pause).put('x');
    RunProgress progress(out.fd(), 5, pause.string(), std::chrono::steady_clock::duration::zero());
    // A worker still making an item while the run holds: its line would tell the shell the run goes on.
    ASSERT_TRUE(progress.hold_while_paused(2, [&] {
        progress.converting(2);
        fs::remove(pause);
    }));
    progress.converting(2);
    EXPECT_EQ(out.lines(),
              (std::vector<std::string>{"PROGRESS:2:5:Paused", "PROGRESS:2:5:Resumed", "PROGRESS:2:5:Converting"}));
}

}  // namespace
}  // namespace calyvex::calendar_engine::pipeline
