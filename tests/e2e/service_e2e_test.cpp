#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "tests/e2e/page_bridge.h"
#include "tests/e2e/private_folders.h"
#include "tests/e2e/webdriver.h"

namespace calyvex::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string engine_binary() {
    return std::string(CALYVEX_BIN_DIR) + "/calyvexEngine";
}

// The process ids of the process table whose command line begins with these arguments.
std::vector<pid_t> processes_running(const std::vector<std::string>& command) {
    std::string wanted;
    for (const std::string& part : command)
        wanted += part + '\0';
    std::vector<pid_t> found;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string cmdline = read_bytes(entry.path() / "cmdline");
        if (cmdline.starts_with(wanted))
            found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

std::vector<pid_t> engine_services() {
    return processes_running({engine_binary(), "--service"});
}

// Asks for the health report until `accept` takes it, for at most `timeout`; answers the last report.
template <class Accept>
Json health_until(WebDriverSession& session, Accept accept, std::chrono::seconds timeout) {
    Json report;
    for (auto deadline = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < deadline;) {
        report = invoke_from_page(session, "get_service_health");
        if (accept(report))
            break;
        std::this_thread::sleep_for(250ms);
    }
    return report;
}

bool healthy(const Json& report) {
    return report["ok"] == true && report["value"]["healthy"] == true;
}

TEST(ServiceE2e, the_engine_service_runs_turns_unhealthy_when_killed_comes_back_on_restart_and_ends_on_close) {
    if (!have_display())
        GTEST_SKIP() << "needs a display";
    PrivateFolders folders("service");
    auto session = start_with_bridge(folders.environment());
    ASSERT_TRUE(session.has_value()) << session.error();

    const Json started = health_until(*session, healthy, 30s);
    ASSERT_TRUE(healthy(started)) << started.dump();
    EXPECT_LT(started["value"]["last_heartbeat_secs"].get<int>(), 15);
    EXPECT_EQ(started["value"]["stats"]["restarts"], 0);
    const std::vector<pid_t> first = engine_services();
    ASSERT_EQ(first.size(), 1u);

    // Killed from outside: nothing answers the pings any more, and after thirty seconds the monitor notices.
    ASSERT_EQ(::kill(first[0], SIGKILL), 0);
    const Json dead = health_until(
        *session, [](const Json& report) { return !healthy(report); }, 45s);
    EXPECT_EQ(dead["ok"], true) << dead.dump();
    EXPECT_EQ(dead["value"]["healthy"], false) << dead.dump();

    EXPECT_EQ(invoke_from_page(*session, "restart_backend"),
              (Json{{"ok", true}, {"value", "Backend service restarted successfully"}}));
    const Json back = health_until(*session, healthy, 30s);
    ASSERT_TRUE(healthy(back)) << back.dump();
    EXPECT_EQ(back["value"]["stats"]["restarts"], 1);
    const std::vector<pid_t> second = engine_services();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second[0], first[0]);

    // The confirmed close ends the program without answering the page.
    const std::vector<pid_t> shells = processes_running({calyvex_binary()});
    // The program may end before the driver answers this script, so its answer is not looked at.
    (void)session->execute("window.__CALYVEX_BRIDGE__.invoke('confirm_close_app', {}); return true;");
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
        std::this_thread::sleep_for(100ms);
        gone = engine_services().empty() && processes_running({calyvex_binary()}).empty();
    }
    EXPECT_TRUE(gone) << "an engine service or the program is still in the process table";
    EXPECT_EQ(shells.size(), 1u);
}

}  // namespace
}  // namespace calyvex::e2e
