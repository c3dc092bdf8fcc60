// The engine runs that a shell starts end with the shell, however it ends, and write nothing for it afterwards.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "calendar-engine/test_support.h"
#include "platform/process.h"

namespace calyvex::calendar_engine {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

std::string calendar_of(int items) {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n";
    for (int i = 0; i < items; ++i) {
        text += "BEGIN:VEVENT\r\nUID:item-" + std::to_string(i) + "\r\nDTSTAMP:20240101T000000Z\r\n" +
                "DTSTART:20240102T090000Z\r\nSUMMARY:Meeting " + std::to_string(i) +
                "\r\nDESCRIPTION:" + std::string(200, 'd') + "\r\nEND:VEVENT\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

// One run the owner starts, and the standard-error line after which it is under way.
struct OwnedRun {
    std::vector<std::string> args;
    std::string under_way;  // empty: under way once started
    std::optional<std::string> stdin_bytes;
};

// Plays the shell in a process of its own: starts each run as the shell does, waits until each is under way, hands
// their process ids to the test through `report`, then waits to be killed. Never returns.
[[noreturn]] void be_the_owner(const std::vector<OwnedRun>& runs, int report) {
    std::vector<platform::ChildProcess> children;
    // Kept open, as the shell's readers keep them, so that only the owner's end closes them.
    std::vector<platform::UniqueFd> readers;
    std::string pids;
    for (const OwnedRun& run : runs) {
        auto child = platform::ChildProcess::spawn({testing::engine_path(), run.args, run.stdin_bytes});
        if (!child)
            ::_exit(2);
        readers.push_back(child->take_stderr());
        std::string seen;
        char buffer[4096];
        while (seen.find(run.under_way) == std::string::npos) {
            const ssize_t got = ::read(readers.back().get(), buffer, sizeof buffer);
            if (got <= 0)
                ::_exit(3);
            seen.append(buffer, static_cast<std::size_t>(got));
        }
        pids += std::to_string(child->pid()) + "\n";
        children.push_back(std::move(*child));
    }
    if (::write(report, pids.data(), pids.size()) != static_cast<ssize_t>(pids.size()))
        ::_exit(4);
    for (;;)
        ::pause();
}

class OwnerLifeline : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("APPDATA", (scratch_.path() / "appdata").c_str(), 1);
        input_ = scratch_.write("long.ics", calendar_of(3000));
        pause_file_ = scratch_.write("pause", "");
    }
    void TearDown() override { ::unsetenv("APPDATA"); }

    fs::path checkpoint() const {
        return scratch_.path() / "appdata" / "Fennoway" / "checkpoints" / "long_checkpoint.json";
    }

    ScratchFolder scratch_;
    std::string input_;
    std::string pause_file_;
};

TEST_F(OwnerLifeline, a_killed_owner_leaves_no_engine_running_and_no_checkpoint_rewritten) {
    const std::vector<OwnedRun> runs = {
        // Paused before its first item: it has written its checkpoint and waits for the pause file to go.
        {{"convert", input_, "EML", (scratch_.path() / "paused").string(), "all", "--pause-file", pause_file_},
         ":Paused",
         std::nullopt},
        // Under way, not paused.
        {{"convert", scratch_.write("other.ics", calendar_of(20000)), "EML", (scratch_.path() / "running").string(),
          "all", "--pause-file", ""},
         ":Starting",
         std::nullopt},
        // The service, its standard input open as the shell keeps it.
        {{"--service"}, "", std::string()},
    };
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const pid_t owner = ::fork();
    ASSERT_GE(owner, 0);
    if (owner == 0) {
        ::close(report[0]);
        be_the_owner(runs, report[1]);
    }
    ::close(report[1]);
    platform::UniqueFd from_owner(report[0]);
    std::string pids;
    char buffer[256];
    for (ssize_t got; (got = ::read(from_owner.get(), buffer, sizeof buffer)) > 0;) {
        pids.append(buffer, static_cast<std::size_t>(got));
        if (std::count(pids.begin(), pids.end(), '\n') == static_cast<long>(runs.size()))
            break;
    }
    std::vector<platform::UniqueFd> engines;
    for (std::size_t start = 0, end; (end = pids.find('\n', start)) != std::string::npos; start = end + 1) {
        const int pid = std::stoi(pids.substr(start, end - start));
        engines.emplace_back(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
        ASSERT_TRUE(engines.back().valid()) << pid;
    }
    ASSERT_EQ(engines.size(), runs.size()) << "the owner could not start its runs";
    const std::string paused_checkpoint = testing::read_file(checkpoint());
    ASSERT_FALSE(paused_checkpoint.empty());

    ASSERT_EQ(::kill(owner, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(owner, &status, 0), owner);

    // Each engine's pidfd turns readable when it has ended; the bound only keeps a failing test from hanging.
    for (std::size_t i = 0; i < engines.size(); ++i) {
        pollfd ended{engines[i].get(), POLLIN, 0};
        EXPECT_EQ(::poll(&ended, 1, 30000), 1) << "engine run " << i << " outlived its owner";
    }
    // The pause file going away wakes no one: the paused run's checkpoint stays as it was when the owner died.
    fs::remove(pause_file_);
    EXPECT_EQ(testing::read_file(checkpoint()), paused_checkpoint);
}

}  // namespace
}  // namespace calyvex::calendar_engine
