/*
 * Drives the application through HeadlessHarness and HeadlessWindowSystem, whose log of window
 * operations shows what the main thread did and in what order. Handles, emits and routed calls
 * from the test thread reach the window system through the main-thread queue. Each test therefore
 * waits on a log entry, a promise or a main-thread call before it checks anything.
 */
#include "framework/app.h"

#include <gtest/gtest.h>

#include <future>
#include <system_error>

#include "framework/bridge/event_script.h"
#include "framework/headless_harness.h"

namespace calyvex::framework {
namespace {

using namespace std::chrono_literals;

// The tests rely on this context configuring a window labelled "main", created hidden, and one
// labelled "splashscreen".
config::AppContext two_windows() {
    return config::build_app_context();
}

TEST(WindowHandle, answers_an_error_once_its_window_is_gone) {
    HeadlessHarness h(AppBuilder(), two_windows());
    ASSERT_TRUE(h.wait_for_entry("create main hidden"));
    WindowHandle splash = *h.app().get_window("splashscreen");
    // After destroy the label no longer resolves. The handle still holds the slot, now marked not
    // alive, so every later operation fails with the closed-window text instead of reaching the
    // window system.
    ASSERT_TRUE(splash.destroy().has_value());
    EXPECT_FALSE(h.app().get_window("splashscreen").has_value());

    for (auto op : std::vector<std::function<Result<>()>>{
             [&] { return splash.show(); }, [&] { return splash.set_focus(); }, [&] { return splash.close(); },
             [&] { return splash.set_size(10, 10); }, [&] { return splash.destroy(); }}) {
        Result<> r = op();
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), "window \"splashscreen\" is closed");
    }
    EXPECT_FALSE(splash.is_maximized().has_value());
}

TEST(WindowHandle, a_close_request_passes_the_hook_which_may_keep_the_window) {
    std::atomic<int> close_requests = 0;
    AppBuilder builder;
    // Two close requests for main pass this hook and are prevented: the simulated one and the one
    // made through the handle. That makes the count 2. The splashscreen request is not counted and
    // goes through.
    builder.on_window_event([&](WindowHandle& window, WindowEvent& event) {
        if (event.kind == WindowEventKind::CloseRequested && window.label() == "main") {
            ++close_requests;
            event.prevent_close();
        }
    });
    HeadlessHarness h(std::move(builder), two_windows());
    ASSERT_TRUE(h.wait_for_entry("create main hidden"));

    h.window_system().simulate_close_request("main");
    // close only queues the request, so it answers success even though the hook keeps the window.
    ASSERT_TRUE(h.app().get_window("main")->close().has_value());
    h.window_system().simulate_close_request("splashscreen");
    // The queue is first in, first out, so once splashscreen is destroyed both earlier requests
    // for main have been handled and the count is final.
    ASSERT_TRUE(h.wait_for_entry("destroy splashscreen"));
    EXPECT_EQ(close_requests, 2);
    EXPECT_TRUE(h.app().get_window("main").has_value());
}

TEST(WindowHandle, operations_from_another_thread_act_in_the_order_they_were_made) {
    HeadlessHarness h(AppBuilder(), two_windows());
    ASSERT_TRUE(h.wait_for_entry("create main hidden"));
    WindowHandle splash = *h.app().get_window("splashscreen");
    WindowHandle main = *h.app().get_window("main");
    // Each operation is posted to the main-thread queue in the order made, so the splashscreen is
    // destroyed before main is shown and then focused.
    std::thread([&] {
        (void)splash.close();
        (void)main.show();
        (void)main.set_focus();
    }).join();
    ASSERT_TRUE(h.wait_for_entry("focus main"));
    std::vector<std::string> log = h.window_system().log();
    // Only the last three entries are compared, because the log also holds the create entries of
    // the start.
    std::vector<std::string> tail(log.end() - 3, log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"destroy splashscreen", "show main", "focus main"}));
    EXPECT_TRUE(h.window_system().window("main")->focused);
}

TEST(WindowHandle, focus_does_not_show_a_hidden_window) {
    HeadlessHarness h(AppBuilder(), two_windows());
    ASSERT_TRUE(h.wait_for_entry("create main hidden"));
    ASSERT_TRUE(h.app().get_window("main")->set_focus().has_value());
    EXPECT_FALSE(h.window_system().window("main")->visible);
}

TEST(App, events_reach_every_page_or_one_page_and_the_native_listeners) {
    HeadlessHarness h(AppBuilder(), two_windows());
    ASSERT_TRUE(h.wait_for_entry("create main hidden"));
    std::promise<Json> heard;
    // The native listener runs on the main thread; the promise lets the test thread wait for it.
    h.app().listen("to-one", [&](const Json& payload) { heard.set_value(payload); });
    h.app().emit("to-all", Json{{"n", 1}});
    h.app().emit_to("main", "to-one", Json{{"n", 2}});
    EXPECT_EQ(heard.get_future().get(), (Json{{"n", 2}}));

    auto scripts_of = [&](const std::string& label) { return h.window_system().window(label)->scripts; };
    // main holds both the broadcast and its own event, while splashscreen holds only the
    // broadcast. The second script of main is the emit_to one because it was emitted second.
    ASSERT_EQ(scripts_of("main").size(), 2u);
    ASSERT_EQ(scripts_of("splashscreen").size(), 1u);
    EXPECT_EQ(scripts_of("splashscreen")[0], event_delivery_script("to-all", Json{{"n", 1}}));
    EXPECT_EQ(scripts_of("main")[1], event_delivery_script("to-one", Json{{"n", 2}}));
}

TEST(App, a_listener_or_task_that_throws_is_reported_and_the_main_loop_goes_on) {
    HeadlessHarness h(AppBuilder(), two_windows());
    // What a lock of a mutex that has gone throws, as a listener whose test frame ended before its event came.
    h.app().listen("tick", [](const Json&) { throw std::system_error(EINVAL, std::generic_category()); });
    std::promise<Json> heard;
    // This listener must still hear the event after the one before it throws.
    h.app().listen("tick", [&](const Json& payload) { heard.set_value(payload); });
    ::testing::internal::CaptureStderr();
    h.app().emit("tick", Json{{"n", 1}});
    EXPECT_EQ(heard.get_future().get(), (Json{{"n", 1}}));
    // on_main is queued behind the throwing task, so its answer of 7 shows the loop went on past
    // it. By then both failures have been written to stderr.
    h.app().run_on_main_thread([] { throw std::runtime_error("no such thing"); });
    EXPECT_EQ(h.on_main([] { return 7; }), 7);
    const std::string reported = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find("event listener failed: Invalid argument\n"), std::string::npos) << reported;
    EXPECT_NE(reported.find("main-thread task failed: no such thing\n"), std::string::npos) << reported;
}

TEST(App, a_call_that_nobody_handles_is_rejected_with_its_name) {
    AppBuilder builder;
    // The dispatcher answers nothing and claims only "known", so it refuses "unknown". The two
    // plugin names match no module. All three end in the not-found rejection.
    builder.invoke_handler([](CommandCall& call) { return call.name == "known"; });
    HeadlessHarness h(std::move(builder), two_windows());
    ASSERT_TRUE(h.wait_for_entry("create main hidden"));
    for (std::string name : {"unknown", "plugin:nothing|here", "plugin:"}) {
        std::promise<std::pair<bool, Json>> answer;
        h.app().route_call(
            CommandCall{name, Json::object(), *h.app().get_window("main"), Responder([&](bool ok, Json v) {
                            answer.set_value({ok, v});
                        })});
        auto [ok, value] = answer.get_future().get();
        EXPECT_FALSE(ok);
        EXPECT_EQ(value, "Command " + name + " not found");
    }
}

TEST(App, a_window_that_cannot_be_created_ends_the_start_before_set_up) {
    bool set_up = false;
    AppBuilder builder;
    builder.setup([&](AppHandle&) -> Result<> {
        set_up = true;
        return {};
    });
    auto window_system = std::make_unique<HeadlessWindowSystem>();
    window_system->fail_creation("main", "no web view");
    // build succeeds because windows are created only inside run. The failed creation then ends
    // run with 1 before the set-up hook is reached.
    Result<App> app = builder.build(two_windows(), std::move(window_system));
    ASSERT_TRUE(app.has_value());
    EXPECT_EQ(app->run(), 1);
    EXPECT_FALSE(set_up);
}

TEST(App, the_loop_ends_when_the_last_window_is_gone) {
    auto window_system = std::make_unique<HeadlessWindowSystem>();
    HeadlessWindowSystem* b = window_system.get();
    Result<App> app = AppBuilder().build(two_windows(), std::move(window_system));
    ASSERT_TRUE(app.has_value());
    std::thread closer([&] {
        // Two log entries mean both configured windows were created before they are asked to
        // close. Once the last one is destroyed the loop ends, and run returns 0 since nothing set
        // another exit code.
        ASSERT_TRUE(b->wait_for([](auto& log) { return log.size() >= 2; }));
        b->simulate_close_request("splashscreen");
        b->simulate_close_request("main");
    });
    EXPECT_EQ(app->run(), 0);
    closer.join();
}

}  // namespace
}  // namespace calyvex::framework
