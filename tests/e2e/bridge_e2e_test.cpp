/*
 * Starts the program with its page bridge in private folders and, from inside the page, checks
 * what the shell answers: a command's value or its error text, an event that reaches a page
 * listener, and a window manager's close of the main window turned into an event instead. Each
 * test is skipped without a display. LISTEN must be admitted before anything that emits its event,
 * or a payload could arrive with no listener to keep it.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "tests/e2e/child_environment.h"
#include "tests/e2e/page_bridge.h"
#include "tests/e2e/private_folders.h"
#include "tests/e2e/webdriver.h"
#include "tests/e2e/window_manager_close.h"

namespace calyvex::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Keeps every payload of `event` in window.__heard[event], once the listen has been admitted.
constexpr const char* LISTEN = R"JS(
  const [event, done] = arguments;
  window.__heard = window.__heard || {};
  window.__heard[event] = [];
  window.__CALYVEX_BRIDGE__.listen(event, (e) => window.__heard[event].push(e.payload)).then(
    () => done(true), (error) => done(String(error)));
)JS";

TEST(BridgeE2e, a_page_calls_greet_and_an_unknown_name_is_rejected_with_its_text) {
    if (!have_display())
        GTEST_SKIP() << "needs a display";
    PrivateFolders folders("bridge");
    auto session = start_with_bridge(folders.environment());
    ASSERT_TRUE(session.has_value()) << session.error();
    EXPECT_EQ(invoke_from_page(*session, "greet", {{"name", "Ada"}}),
              (Json{{"ok", true}, {"value", "Hello, Ada! You've been greeted from the shell!"}}));
    EXPECT_EQ(invoke_from_page(*session, "no_such_command"),
              (Json{{"ok", false}, {"value", "Command no_such_command not found"}}));
    EXPECT_EQ(invoke_from_page(*session, "pst_explore", {{"pst_file_path", "/x.ics"}}),
              (Json{{"ok", false},
                    {"value",
                     "invalid args `pstFilePath` for command `pst_explore`: command pst_explore missing "
                     "required key pstFilePath"}}));
    EXPECT_EQ(session->execute("return window.__CALYVEX_BRIDGE__.label"), Json("main"));
}

TEST(BridgeE2e, an_event_emitted_by_the_shell_reaches_a_listener_and_a_second_start_needs_no_display) {
    if (!have_display())
        GTEST_SKIP() << "needs a display";
    PrivateFolders folders("bridge");
    auto session = start_with_bridge(folders.environment());
    ASSERT_TRUE(session.has_value()) << session.error();
    // done(true) runs only once the bridge's listen has been admitted, so after this the shell's
    // emit cannot come before the listener.
    ASSERT_EQ(session->execute_async(LISTEN, Json::array({"oauth-callback"})), Json(true));

    Json answer = invoke_from_page(*session, "handle_oauth_deep_link",
                                   {{"url", "norvanesoft-calyvex://cb?app=norvanesoft-calyvex&code=first&state=s"}});
    // No sign-in of ours handed out this state: the link is refused, and the listener still hears of it.
    EXPECT_EQ(answer, (Json{{"ok", false}, {"value", "OAuth state does not match a sign-in in progress"}}));
    // The emit can reach the page after the command's answer, so this waits for the first payload,
    // bounded by 30 seconds.
    auto heard = session->wait_for("return window.__heard['oauth-callback'].length === 1", 30000);
    EXPECT_EQ(heard.value_or(false), true);

    // The program's second start, with no display at all: it hands its link over and ends with 0.
    const ChildEnvironment without_display(folders.environment(), {"DISPLAY", "WAYLAND_DISPLAY"});
    std::string binary = calyvex_binary();
    std::string link = "norvanesoft-calyvex://cb?app=norvanesoft-calyvex&code=second";
    // The strings must outlive the spawn; the link is the only argument, the path stands as
    // argv[0].
    char* argv[] = {binary.data(), link.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, binary.c_str(), nullptr, nullptr, argv, without_display.envp()), 0);
    int status = -1;
    // Blocks until the second start ends; if it never exits normally, the check below fails and
    // shows the raw status.
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // This link carries no state, so the payload heard second holds the error the shell reported
    // for it.
    auto second = session->wait_for("return window.__heard['oauth-callback'].length === 2", 30000);
    EXPECT_EQ(second.value_or(false), true);
    EXPECT_EQ(session->execute("return window.__heard['oauth-callback'][1].error"),
              Json("No state parameter in deep link"));
}

TEST(BridgeE2e, a_window_manager_close_of_the_main_window_asks_instead_of_closing) {
    if (!have_display())
        GTEST_SKIP() << "needs a display";
    PrivateFolders folders("bridge");
    auto session = start_with_bridge(folders.environment());
    ASSERT_TRUE(session.has_value()) << session.error();
    ASSERT_EQ(session->execute_async(LISTEN, Json::array({"show-close-confirmation"})), Json(true));
    // Ends the splash so that only the main window is left for the close below to reach.
    ASSERT_EQ(invoke_from_page(*session, "close_splashscreen"), (Json{{"ok", true}, {"value", nullptr}}));

    // Retries every 100 ms for up to 5 seconds, until the main window is up and
    // send_window_manager_close reports reaching something.
    int reached = 0;
    for (int i = 0; i < 50 && reached == 0; ++i) {
        std::this_thread::sleep_for(100ms);
        reached = send_window_manager_close("NorvaneSoft Calyvex");
    }
    ASSERT_EQ(reached, 1) << "only the main window should be visible";
    auto asked = session->wait_for("return window.__heard['show-close-confirmation'].length === 1", 30000);
    EXPECT_EQ(asked.value_or(false), true);
    // The confirmation event carries an empty payload.
    EXPECT_EQ(session->execute("return window.__heard['show-close-confirmation'][0]"), Json::object());
    // The session still answering with a URL shows the close was not carried out.
    auto url = session->url();
    EXPECT_TRUE(url.has_value()) << "the main window is still open";
}

}  // namespace
}  // namespace calyvex::e2e
