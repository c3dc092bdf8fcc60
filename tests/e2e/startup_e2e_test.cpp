#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "tests/e2e/child_environment.h"
#include "tests/e2e/private_folders.h"
#include "tests/e2e/webdriver.h"
#include "tests/e2e/xdotool.h"

namespace calyvex::e2e {
namespace {

using namespace std::chrono_literals;

// The visible windows titled like ours, as "WIDTHxHEIGHT" each.
std::vector<std::string> visible_window_sizes() {
    std::vector<std::string> sizes;
    for (const std::string& id : visible_windows_titled(PRODUCT_TITLE)) {
        WindowGeometry geometry = window_geometry(id);
        if (geometry.width >= 0)
            sizes.push_back(std::to_string(geometry.width) + "x" + std::to_string(geometry.height));
    }
    return sizes;
}

bool wait_for_sizes(const std::vector<std::string>& wanted, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (visible_window_sizes() == wanted)
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// The shell started as a user would, without arguments, in private folders; ended when the object goes.
class StartedShell {
  public:
    StartedShell() : folders_("startup"), environment_(folders_.environment()) {
        std::string binary = calyvex_binary();
        char* argv[] = {binary.data(), nullptr};
        if (posix_spawn(&pid_, binary.c_str(), nullptr, nullptr, argv, environment_.envp()) != 0)
            pid_ = -1;
    }
    ~StartedShell() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    StartedShell(const StartedShell&) = delete;
    StartedShell& operator=(const StartedShell&) = delete;

    pid_t pid() const { return pid_; }

  private:
    PrivateFolders folders_;
    ChildEnvironment environment_;
    pid_t pid_ = -1;
};

// The soft and hard core-file limits of a process, "0 0" when it may write no core file; "" once it is gone.
std::string core_file_limits(pid_t pid) {
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(limits, line);) {
        if (line.starts_with("Max core file size")) {
            std::istringstream values(line.substr(std::string("Max core file size").size()));
            std::string soft, hard;
            values >> soft >> hard;
            return soft + " " + hard;
        }
    }
    return "";
}

// The processes descended from `root`, read from the parent ids in /proc/<pid>/stat.
std::set<pid_t> descendants_of(pid_t root) {
    std::map<pid_t, pid_t> parents;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = read_bytes(entry.path() / "stat");
        // "pid (name) state ppid ...": the name may hold blanks and parentheses, so read after the last ')'.
        std::istringstream rest(stat.substr(stat.rfind(')') + 1));
        std::string state;
        pid_t parent = 0;
        if (rest >> state >> parent)
            parents[static_cast<pid_t>(std::stoi(name))] = parent;
    }
    std::set<pid_t> found{root};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, parent] : parents)
            if (found.contains(parent) && found.insert(pid).second)
                grew = true;
    }
    found.erase(root);
    return found;
}

TEST(StartupE2e, the_shell_and_the_processes_it_starts_can_write_no_core_file) {
    if (!have_display())
        GTEST_SKIP() << "needs a display";
    const StartedShell shell;
    const pid_t pid = shell.pid();
    ASSERT_GT(pid, 0);
    // The splash on the screen: the shell is well past its start, its web view's processes running.
    EXPECT_TRUE(wait_for_sizes({"460x250"}, 20s));
    EXPECT_EQ(core_file_limits(pid), "0 0");
    for (pid_t child : descendants_of(pid)) {
        const std::string limits = core_file_limits(child);
        EXPECT_TRUE(limits == "0 0" || limits.empty()) << "process " << child << ": " << limits;
    }
}

TEST(StartupE2e, splash_shows_first_then_the_main_window_after_the_handover) {
    if (!have_display())
        GTEST_SKIP() << "needs a display";
    const StartedShell shell;
    const pid_t pid = shell.pid();
    ASSERT_GT(pid, 0);

    auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(wait_for_sizes({"460x250"}, 20s)) << "the splash window alone should show first";
    EXPECT_TRUE(wait_for_sizes({"1000x600"}, 30s)) << "the main window alone should show after the hand-over";
    EXPECT_GE(std::chrono::steady_clock::now() - started, 7s);
}

TEST(StartupE2e, a_webdriver_session_drives_the_main_web_view_and_its_end_closes_the_program) {
    if (!have_display())
        GTEST_SKIP() << "needs a display";
    PrivateFolders folders("startup");
    auto session = WebDriverSession::start(calyvex_binary(), {"--automation"}, folders.environment());
    ASSERT_TRUE(session.has_value()) << session.error();
    auto url = session->url();
    ASSERT_TRUE(url.has_value()) << url.error();
    EXPECT_EQ(*url, "calyvex://localhost/");
    EXPECT_TRUE(session->close().has_value());
}

}  // namespace
}  // namespace calyvex::e2e
