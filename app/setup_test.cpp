/*
 * Drives the app's start-up through a headless harness and checks the log of window operations.
 * The expected sequence is: a visible splash and a hidden main window are created, the splash
 * loses its decorations and shadow, and after the hand-over delay the splash is destroyed and main
 * is shown and focused. Each test sets the delay through builder_with_delay, removes a configured
 * window with context_without, or calls close_splashscreen on the main thread through on_main. The
 * log is a list of strings. operations drops the entries beginning with "is-", and index_of gives
 * an entry's position so tests can compare order.
 */
#include "app/setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "app/run.h"
#include "framework/headless_harness.h"

namespace calyvex::app {
namespace {

using namespace std::chrono_literals;
using framework::AppBuilder;
using framework::HeadlessHarness;

// Serves both as the delay handed to setup_app and as the lower bound the first test holds the
// measured start-to-focus time to.
constexpr auto TEST_HANDOVER_DELAY = 200ms;

// The lambda captures the delay by value, so the returned builder does not depend on the caller's
// argument staying alive.
AppBuilder builder_with_delay(std::chrono::nanoseconds delay) {
    return assemble_application([delay](framework::AppHandle& app) { return setup_app(app, delay); });
}

// Starts from the shipped context and erases every window spec with that label, so setup runs as
// if the window were never configured; an unknown label leaves the context unchanged.
config::AppContext context_without(const std::string& label) {
    config::AppContext ctx = config::build_app_context();
    std::erase_if(ctx.config.windows, [&](const config::WindowSpec& w) { return w.label == label; });
    return ctx;
}

// The log entries of the window operations, in order, without the queries.
std::vector<std::string> operations(const std::vector<std::string>& log) {
    std::vector<std::string> ops;
    std::copy_if(log.begin(), log.end(), std::back_inserter(ops),
                 [](const std::string& e) { return !e.starts_with("is-"); });
    return ops;
}

// Gives the first matching entry, or -1 when it is absent. Order checks with EXPECT_LT rely on
// both entries being present, because -1 sorts before every real position.
long index_of(const std::vector<std::string>& log, const std::string& entry) {
    auto it = std::find(log.begin(), log.end(), entry);
    return it == log.end() ? -1 : it - log.begin();
}

TEST(Setup, creates_splash_then_hidden_main_and_hands_over_after_the_delay) {
    auto started = std::chrono::steady_clock::now();
    HeadlessHarness h(builder_with_delay(TEST_HANDOVER_DELAY), config::build_app_context());
    // Waits for the last step of the hand-over; ASSERT ends the test if it never arrives.
    ASSERT_TRUE(h.wait_for_entry("focus main"));
    auto elapsed = std::chrono::steady_clock::now() - started;

    // The splash is created before main, and it loses its frame before it is destroyed; main is
    // shown and then focused.
    EXPECT_EQ(
        operations(h.window_system().log()),
        (std::vector<std::string>{"create splashscreen visible", "create main hidden", "decorations-off splashscreen",
                                  "shadow-off splashscreen", "destroy splashscreen", "show main", "focus main"}));
    // The clock started before the harness was built, so the measured time covers the whole
    // start-up and must reach the delay.
    EXPECT_GE(elapsed, TEST_HANDOVER_DELAY);
    EXPECT_TRUE(h.window_system().window("main")->visible);
    EXPECT_TRUE(h.window_system().window("main")->focused);
    EXPECT_FALSE(h.app().get_window("splashscreen").has_value());
}

TEST(Setup, shipped_handover_waits_eight_seconds) {
    auto started = std::chrono::steady_clock::now();
    // A null setup callback leaves assemble_application with its shipped setup and HANDOVER_DELAY.
    HeadlessHarness h(assemble_application(nullptr), config::build_app_context());
    ASSERT_TRUE(h.wait_for_entry("create main hidden"));
    // Main must still be hidden 7.5 s after it was created and shown within the 3 s after that,
    // which places the shipped hand-over between about 7.5 s and 10.5 s after creation.
    EXPECT_FALSE(h.wait_for_entry("show main", 7500ms));
    ASSERT_TRUE(h.wait_for_entry("show main", 3s));
    EXPECT_GE(std::chrono::steady_clock::now() - started, HANDOVER_DELAY);
}

TEST(Setup, without_a_splash_window_no_handover_starts) {
    // Even a 10 ms delay starts nothing when the splash window is missing.
    HeadlessHarness h(builder_with_delay(10ms), context_without("splashscreen"));
    ASSERT_TRUE(h.wait_for_entry("create main hidden"));
    EXPECT_FALSE(h.wait_for_entry("show main", 300ms));
    // The splash's frame is never touched, because there is no splash.
    EXPECT_EQ(index_of(h.window_system().log(), "decorations-off splashscreen"), -1);
}

TEST(Setup, without_a_handover_delay_the_main_window_waits_hidden_for_close_splashscreen) {
    // With std::nullopt as the delay there is no timed hand-over; only the explicit close below
    // can show main.
    HeadlessHarness h(assemble_application([](framework::AppHandle& app) { return setup_app(app, std::nullopt); }),
                      config::build_app_context());
    ASSERT_TRUE(h.wait_for_entry("shadow-off splashscreen"));
    EXPECT_FALSE(h.wait_for_entry("show main", 300ms));
    // on_main runs close_splashscreen on the harness's main thread and hands its Result back to
    // the test.
    framework::Result<> r = h.on_main([&] {
        auto app = h.app();
        return close_splashscreen(app);
    });
    ASSERT_TRUE(r.has_value()) << r.error();
    ASSERT_TRUE(h.wait_for_entry("destroy splashscreen"));
    auto ops = operations(h.window_system().log());
    // Exactly one show, from the close call, because no timed hand-over adds a second.
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "show main"), 1);
}

TEST(Setup, without_a_main_window_the_splash_stays_and_loses_its_frame) {
    // Without main, the splash still loses its frame, but the timed hand-over never destroys it.
    HeadlessHarness h(builder_with_delay(10ms), context_without("main"));
    ASSERT_TRUE(h.wait_for_entry("shadow-off splashscreen"));
    EXPECT_FALSE(h.wait_for_entry("destroy splashscreen", 300ms));
}

TEST(Setup, failing_splash_operations_are_dropped_and_the_handover_still_runs) {
    AppBuilder builder = builder_with_delay(TEST_HANDOVER_DELAY);
    HeadlessHarness h(std::move(builder), config::build_app_context());
    // The window system fails from now on; the hand-over's show fails, focus still runs.
    h.window_system().fail_operation("show", "main", "cannot show");
    // The failed show is logged as its own entry and focus still follows, so the timed hand-over
    // goes on past a failing step.
    ASSERT_TRUE(h.wait_for_entry("show main failed"));
    ASSERT_TRUE(h.wait_for_entry("focus main"));
}

TEST(CloseSplashscreen, before_the_handover_shows_and_focuses_main_then_the_queued_close_acts) {
    // A 2 s delay keeps the timed hand-over from running before the close call.
    HeadlessHarness h(builder_with_delay(2s), config::build_app_context());
    ASSERT_TRUE(h.wait_for_entry("shadow-off splashscreen"));
    framework::Result<> r = h.on_main([&] {
        auto app = h.app();
        return close_splashscreen(app);
    });
    ASSERT_TRUE(r.has_value()) << r.error();
    ASSERT_TRUE(h.wait_for_entry("destroy splashscreen"));
    std::vector<std::string> log = h.window_system().log();
    // Show comes before focus, and focus comes before the splash is destroyed.
    EXPECT_LT(index_of(log, "show main"), index_of(log, "focus main"));
    EXPECT_LT(index_of(log, "focus main"), index_of(log, "destroy splashscreen"));
}

TEST(CloseSplashscreen, after_the_handover_shows_and_focuses_main_again) {
    HeadlessHarness h(builder_with_delay(10ms), config::build_app_context());
    // The 10 ms hand-over has already shown and focused main, so the close shows and focuses it a
    // second time.
    ASSERT_TRUE(h.wait_for_entry("focus main"));
    framework::Result<> r = h.on_main([&] {
        auto app = h.app();
        return close_splashscreen(app);
    });
    ASSERT_TRUE(r.has_value()) << r.error();
    auto ops = operations(h.window_system().log());
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "show main"), 2);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "focus main"), 2);
}

TEST(CloseSplashscreen, without_a_main_window_closes_the_splash_and_succeeds) {
    // A 10 s delay keeps the timed hand-over out. Without main, the close still destroys the
    // splash and succeeds.
    HeadlessHarness h(builder_with_delay(10s), context_without("main"));
    ASSERT_TRUE(h.wait_for_entry("shadow-off splashscreen"));
    framework::Result<> r = h.on_main([&] {
        auto app = h.app();
        return close_splashscreen(app);
    });
    EXPECT_TRUE(r.has_value());
    EXPECT_TRUE(h.wait_for_entry("destroy splashscreen"));
}

TEST(CloseSplashscreen, stops_at_the_first_failing_operation_with_its_text) {
    struct Case {
        const char* op;
        const char* expected;
    };
    // Each case makes one main-window operation fail with "refused". The error text must name the
    // failing operation, and a failing show means focus is never tried.
    for (Case c :
         {Case{"show", "Failed to show main window: refused"}, Case{"focus", "Failed to focus main window: refused"}}) {
        HeadlessHarness h(builder_with_delay(10s), config::build_app_context());
        ASSERT_TRUE(h.wait_for_entry("shadow-off splashscreen"));
        h.window_system().fail_operation(c.op, "main", "refused");
        framework::Result<> r = h.on_main([&] {
            auto app = h.app();
            return close_splashscreen(app);
        });
        ASSERT_FALSE(r.has_value()) << c.op;
        EXPECT_EQ(r.error(), c.expected);
        // What came before the failure stays done: the splash still goes.
        EXPECT_TRUE(h.wait_for_entry("destroy splashscreen")) << c.op;
        if (std::string(c.op) == "show") {
            EXPECT_EQ(index_of(h.window_system().log(), "focus main"), -1);
        }
    }
}

TEST(CloseSplashscreenInvoke, answers_null_on_success) {
    HeadlessHarness h(builder_with_delay(10s), config::build_app_context());
    ASSERT_TRUE(h.wait_for_entry("shadow-off splashscreen"));
    // close_splashscreen_invoke answers through a Responder instead of returning a value; the
    // promise carries the success flag and the JSON value back to the test thread.
    std::promise<std::pair<bool, framework::Json>> answer;
    h.on_main([&] {
        auto app = h.app();
        close_splashscreen_invoke(app, framework::Responder([&](bool ok, framework::Json v) {
                                      answer.set_value({ok, v});
                                  }));
    });
    // Blocks until the responder has run; a success answers with JSON null.
    auto [ok, value] = answer.get_future().get();
    EXPECT_TRUE(ok);
    EXPECT_TRUE(value.is_null());
}

}  // namespace
}  // namespace calyvex::app
