/*
 * Drives on_second_instance in a headless application and checks two effects: one "focus main"
 * entry in the window system's log per call, and one "oauth-callback" event per link handed on.
 * Each call is run on the main thread and waited for, and stderr is captured so the handler's
 * output stays out of the test log.
 */
#include "app/second_instance.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include "framework/headless_harness.h"
#include "mail/oauth_state.h"

namespace calyvex::app {
namespace {

using namespace std::chrono_literals;
using framework::Json;

// One second start: its arguments and the expected "error" of each event, in the order the events
// come.
struct LinkCase {
    const char* what;
    std::vector<std::string> args;
    std::vector<Json> errors;  // the "error" member of each "oauth-callback" in order; "" for a success
};

TEST(SecondInstance, focuses_the_main_window_and_hands_on_every_link_of_our_scheme_in_order) {
    // Carries the app parameter that the bare-prefix case lacks; the states si-1 and si-2 are
    // remembered below, so both links count as successes.
    const std::string ok = "norvanesoft-calyvex://cb?app=norvanesoft-calyvex&code=";
    // Only arguments that begin with the exact lower-case prefix produce an event: capitals,
    // another scheme and a shorter text produce none, the bare prefix produces one carrying the
    // handler's error, and the program path and "--flag" produce none.
    const std::vector<LinkCase> cases = {
        {"no arguments of its own", {"/usr/bin/calyvex"}, {}},
        {"two links in order", {"/usr/bin/calyvex", ok + "1&state=si-1", "--flag", ok + "2&state=si-2"}, {"", ""}},
        {"the prefix in capitals", {"/usr/bin/calyvex", "NORVANESOFT-CALYVEX://cb?code=1"}, {}},
        {"the configured scheme", {"/usr/bin/calyvex", "norvanesoft://cb?app=norvanesoft-calyvex&code=1"}, {}},
        {"shorter than the prefix", {"/usr/bin/calyvex", "norvanesoft-calyvex:/"}, {}},
        {"exactly the prefix", {"/usr/bin/calyvex", "norvanesoft-calyvex://"}, {"No app parameter in deep link"}},
    };
    // Only a link that answers a sign-in of ours is a success.
    mail::remember_oauth_state("si-1");
    mail::remember_oauth_state("si-2");
    // The harness uses the generated context, so the configuration includes the main window.
    framework::HeadlessHarness h(framework::AppBuilder(), config::build_app_context());
    std::mutex mutex;
    std::vector<Json> emitted;
    h.app().listen("oauth-callback", [&](const Json& payload) {
        std::lock_guard lock(mutex);
        emitted.push_back(payload.contains("error") ? payload["error"] : Json(""));
    });
    // The main window exists only some time after start-up, so the test polls for it; otherwise
    // the first case would log no focus.
    while (!h.app().get_window(config::MAIN_WINDOW_LABEL))
        std::this_thread::sleep_for(5ms);

    for (const LinkCase& c : cases) {
        // The log keeps every earlier case's entries, so each case compares against the count
        // taken just before its call.
        std::size_t focus_before = std::ranges::count(h.window_system().log(), std::string("focus main"));
        testing::internal::CaptureStderr();
        auto handled = std::make_shared<std::promise<void>>();
        auto done = handled->get_future();
        framework::AppHandle app = h.app();
        // The arguments are copied into the task; the promise signals that the call has returned
        // on the main thread.
        app.run_on_main_thread([app, args = c.args, handled]() mutable {
            on_second_instance(app, args, "/ignored");
            handled->set_value();
        });
        done.wait();
        auto flushed = std::make_shared<std::promise<void>>();
        auto flushed_done = flushed->get_future();
        // An empty task queued after the call; the emitted list is read only once it has run.
        h.app().run_on_main_thread([flushed] { flushed->set_value(); });
        flushed_done.wait();
        testing::internal::GetCapturedStderr();

        std::lock_guard lock(mutex);
        // exchange compares the events of this case and empties the list for the next.
        EXPECT_EQ(std::exchange(emitted, {}), c.errors) << c.what;
        // Every case, even one with no links, focuses the main window once.
        EXPECT_EQ(std::ranges::count(h.window_system().log(), std::string("focus main")), focus_before + 1) << c.what;
    }
}

// With the main window removed from the configuration, no focus is logged, but the link still
// produces an event carrying its code.
TEST(SecondInstance, without_a_main_window_the_links_are_still_handed_on) {
    config::AppContext context = config::build_app_context();
    std::erase_if(context.config.windows,
                  [](const config::WindowSpec& w) { return w.label == config::MAIN_WINDOW_LABEL; });
    framework::HeadlessHarness h(framework::AppBuilder(), std::move(context));
    auto got = std::make_shared<std::promise<Json>>();
    auto payload = got->get_future();
    h.app().listen("oauth-callback", [got](const Json& p) { got->set_value(p); });
    framework::AppHandle app = h.app();
    mail::remember_oauth_state("si-x");
    testing::internal::CaptureStderr();
    app.run_on_main_thread([app]() mutable {
        on_second_instance(
            app, {"/usr/bin/calyvex", "norvanesoft-calyvex://x?app=norvanesoft-calyvex&code=c&state=si-x"}, "/");
    });
    // Without the event the assertion fails after five seconds instead of hanging the test.
    ASSERT_EQ(payload.wait_for(5s), std::future_status::ready);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(payload.get()["code"], "c");
    for (const std::string& entry : h.window_system().log())
        EXPECT_FALSE(entry.starts_with("focus")) << entry;
}

}  // namespace
}  // namespace calyvex::app
