#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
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

TEST(StartupE2e, splash_shows_first_then_the_main_window_after_the_handover) {
    if (!have_display())
        GTEST_SKIP() << "needs a display";
    PrivateFolders folders("startup");
    const ChildEnvironment environment(folders.environment());
    std::string binary = calyvex_binary();
    char* argv[] = {binary.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, binary.c_str(), nullptr, nullptr, argv, environment.envp()), 0);

    auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(wait_for_sizes({"460x250"}, 20s)) << "the splash window alone should show first";
    EXPECT_TRUE(wait_for_sizes({"1000x600"}, 30s)) << "the main window alone should show after the hand-over";
    EXPECT_GE(std::chrono::steady_clock::now() - started, 7s);

    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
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
