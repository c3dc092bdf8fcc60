#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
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
    // `prepare` sets the private folders up before the start, as an earlier run would have left them.
    explicit StartedShell(const std::function<void(const PrivateFolders&)>& prepare = {})
        : folders_("startup"), environment_(folders_.environment()) {
        if (prepare)
            prepare(folders_);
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
    const PrivateFolders& folders() const { return folders_; }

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

// The web view's storage holds the last calendar's path and the run settings. An older run left its folder as the
// default umask makes it (0755, files 0644); once the program is up, another user reads nothing of it.
TEST(StartupE2e, the_web_view_data_folder_is_the_users_alone_once_the_program_runs) {
    if (!have_display())
        GTEST_SKIP() << "needs a display";
    namespace fs = std::filesystem;
    const StartedShell shell([](const PrivateFolders& folders) {
        fs::create_directories(folders.root() / "data" / "calyvex" / "localstorage");
        std::ofstream(folders.root() / "data" / "calyvex" / "localstorage" / "stored") << "last calendar";
        fs::permissions(folders.root(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
        fs::permissions(folders.root() / "data" / "calyvex", fs::perms::owner_all | fs::perms::group_read |
                                                                 fs::perms::group_exec | fs::perms::others_read |
                                                                 fs::perms::others_exec);
    });
    ASSERT_GT(shell.pid(), 0);
    EXPECT_TRUE(wait_for_sizes({"460x250"}, 20s));
    const fs::path data = shell.folders().root() / "data" / "calyvex";
    EXPECT_EQ(fs::status(data).permissions() & fs::perms::all, fs::perms::owner_all);
    if (geteuid() == 0) {
        // Another user, "nobody", tries to read the stored file.
        const pid_t child = fork();
        if (child == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(2);
            _exit(access((data / "localstorage" / "stored").c_str(), R_OK) == 0 ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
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
