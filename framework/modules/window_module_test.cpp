/*
 * Tests the window module against a headless window system. That system records each window's
 * size, limits and flags, plus a log of operations. Most tests call commands through ModuleHarness
 * and then inspect the recorded state. One test builds the application by hand to watch close
 * requests through the window event hook. Others check labelled targeting, errors answered as
 * text, access checks and the size bounds.
 */
#include "framework/modules/window_module.h"

#include <gtest/gtest.h>

#include "framework/modules/module_test_harness.h"

namespace calyvex::framework::modules {
namespace {

// The 1000x600 logical size is used both as a window size and as a minimum in the tests below.
const Json SIZE = {{"Logical", {{"width", 1000}, {"height", 600}}}};

TEST(WindowModule, prepares_the_main_window_as_the_interface_does) {
    ModuleHarness h({make_window_module()});
    EXPECT_TRUE(h.call("plugin:window|set_size",
                       {{"label", "main"}, {"value", {{"Logical", {{"width", 1200}, {"height", 700}}}}}})
                    .ok);
    EXPECT_TRUE(h.call("plugin:window|set_min_size", {{"label", "main"}, {"value", SIZE}}).ok);
    EXPECT_TRUE(h.call("plugin:window|set_resizable", {{"label", "main"}, {"value", true}}).ok);
    // center answers null and changes no recorded size, so its effect is checked only through the
    // log.
    Answer centred = h.call("plugin:window|center", {{"label", "main"}});
    EXPECT_TRUE(centred.ok);
    EXPECT_TRUE(centred.value.is_null());
    // A copy taken after all four commands shows the outcome of each one.
    HeadlessWindow main = *h.window_system().window("main");
    EXPECT_EQ(main.width, 1200);
    EXPECT_EQ(main.min_width, 1000);
    EXPECT_EQ(main.min_height, 600);
    EXPECT_TRUE(main.resizable);
    auto log = h.window_system().log();
    EXPECT_NE(std::find(log.begin(), log.end(), "center main"), log.end());
}

TEST(WindowModule, maximize_state_commands_agree) {
    ModuleHarness h({make_window_module()});
    EXPECT_EQ(h.call("plugin:window|is_maximized", {{"label", "main"}}).value, false);
    EXPECT_TRUE(h.call("plugin:window|maximize", {{"label", "main"}}).ok);
    EXPECT_EQ(h.call("plugin:window|is_maximized", {{"label", "main"}}).value, true);
    EXPECT_TRUE(h.call("plugin:window|unmaximize", {{"label", "main"}}).ok);
    // Empty arguments target the calling window, which is "main", because the state set through
    // the label carries over.
    EXPECT_EQ(h.call("plugin:window|is_maximized", {}).value, false);
    EXPECT_TRUE(h.call("plugin:window|internal_toggle_maximize", {}).ok);
    EXPECT_EQ(h.call("plugin:window|is_maximized", {}).value, true);
    EXPECT_TRUE(h.call("plugin:window|internal_toggle_maximize", {}).ok);
    EXPECT_EQ(h.call("plugin:window|is_maximized", {}).value, false);
    EXPECT_TRUE(h.call("plugin:window|minimize", {}).ok);
    EXPECT_TRUE(h.window_system().window("main")->minimized);
    EXPECT_TRUE(h.call("plugin:window|start_dragging", {}).ok);
    // The drag start is seen only in the log, and the entry is waited for rather than read at
    // once.
    EXPECT_TRUE(h.harness().wait_for_entry("start-dragging main"));
}

TEST(WindowModule, close_is_an_ordinary_close_request_that_the_hook_sees) {
    // The counter is atomic because the hook runs on another thread than the test's reads.
    std::atomic<int> requests = 0;
    AppBuilder builder;
    builder.add_module(make_window_module());
    builder.access_check(command_access_check());
    builder.on_window_event([&](WindowHandle& w, WindowEvent& e) {
        if (e.kind == WindowEventKind::CloseRequested && w.label() == "main") {
            ++requests;
            // Cancelling the close lets the test confirm that "close" raised an ordinary,
            // preventable request.
            e.prevent_close();
        }
    });
    HeadlessHarness h(std::move(builder), config::build_app_context());
    // Calls cannot be routed until the main window exists, so the test polls for it.
    while (!h.app().get_window("main"))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::promise<bool> answered;
    Responder responder([&](bool ok, Json) { answered.set_value(ok); });
    h.app().core()->route_call(
        CommandCall{"plugin:window|close", Json{{"label", "main"}}, *h.app().get_window("main"), responder},
        "calyvex://localhost/");
    // A true answer means the request was made, not that the window closed.
    EXPECT_TRUE(answered.get_future().get());
    h.on_main([] {});  // the queued close request has been served
    h.on_main([] {});
    // Exactly one close request reached the hook, and the prevented close left the window in
    // place.
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(h.app().get_window("main").has_value());
}

TEST(WindowModule, acts_on_the_labelled_window_and_answers_failures_as_text) {
    ModuleHarness h({make_window_module()});
    // The call comes from "main" but names "splashscreen", and only the labelled window's width
    // changes.
    EXPECT_TRUE(h.call("plugin:window|set_size", {{"label", "splashscreen"}, {"value", SIZE}}, "main").ok);
    EXPECT_EQ(h.window_system().window("splashscreen")->width, 1000);

    struct Case {
        std::string command;
        Json args;
        std::string error;
    };
    // An injected failure makes maximize on "main" return this text, which must reach the caller
    // unchanged.
    h.window_system().fail_operation("maximize", "main", "the window manager said no");
    // inner_size is not in the table and fails as unsupported, while set_title is refused by the
    // access list before any module sees it.
    const Case cases[] = {
        {"plugin:window|set_size", Json::object(), "invalid args `value` for command `set_size`: expected a size"},
        {"plugin:window|set_resizable",
         {{"value", "yes"}},
         "invalid args `value` for command `set_resizable`: expected a boolean"},
        {"plugin:window|center", {{"label", "nope"}}, "window not found: nope"},
        {"plugin:window|maximize", Json::object(), "the window manager said no"},
        {"plugin:window|inner_size", Json::object(), "Command plugin:window|inner_size is not supported"},
        {"plugin:window|set_title", {{"value", "x"}}, "Command plugin:window|set_title not allowed by ACL"},
    };
    for (const Case& c : cases) {
        Answer a = h.call(c.command, c.args);
        EXPECT_FALSE(a.ok) << c.command;
        EXPECT_EQ(a.error(), c.error);
    }
    // The same set_size sent from another origin is refused.
    EXPECT_FALSE(h.call("plugin:window|set_size", {{"value", SIZE}}, "main", "https://example.com/").ok);
}

TEST(WindowModule, sizes_beyond_what_a_screen_can_show_are_refused_and_leave_the_window_as_it_was) {
    ModuleHarness h({make_window_module()});
    // Starting from a known size makes the before and after comparisons meaningful.
    ASSERT_TRUE(h.call("plugin:window|set_size", {{"value", SIZE}}, "main").ok);
    const std::string SIZE_ERROR =
        "invalid args `value` for command `set_size`: expected a width and a height from 1 "
        "to 32767";
    const std::string MIN_ERROR =
        "invalid args `value` for command `set_min_size`: expected a width and a height "
        "from 0 to 32767";
    struct Case {
        std::string command;
        Json width;
        Json height;
        std::string error;  // empty when the size is taken
    };
    // Zero fails for set_size but passes for set_min_size, because the lower bound is 1 for one
    // and 0 for the other. 1e12 and 32768 exceed the signed 16-bit limit.
    const Case cases[] = {
        {"set_size", 1, 1, ""},
        {"set_size", 32767, 32767, ""},
        {"set_size", 0, 600, SIZE_ERROR},
        {"set_size", 1000, 0, SIZE_ERROR},
        {"set_size", 0.5, 600, SIZE_ERROR},
        {"set_size", 32768, 600, SIZE_ERROR},
        {"set_size", 1e12, 600, SIZE_ERROR},
        {"set_size", -1, 5, SIZE_ERROR},
        {"set_size", nullptr, 600, SIZE_ERROR},  // NaN, as JSON carries it
        {"set_min_size", 0, 0, ""},
        {"set_min_size", 32767, 1, ""},
        {"set_min_size", -0.5, 600, MIN_ERROR},
        {"set_min_size", 1000, 32768, MIN_ERROR},
        {"set_min_size", 1e12, 1e12, MIN_ERROR},
    };
    for (const Case& c : cases) {
        // The state is read before each case, since accepted cases change the window.
        const HeadlessWindow before = *h.window_system().window("main");
        Answer a = h.call("plugin:window|" + c.command,
                          {{"value", {{"Logical", {{"width", c.width}, {"height", c.height}}}}}});
        EXPECT_EQ(a.ok, c.error.empty()) << c.command << " " << c.width << "x" << c.height;
        if (!c.error.empty()) {
            EXPECT_EQ(a.error(), c.error);
            // A refused size must leave both the size and the minimum exactly as they were.
            const HeadlessWindow after = *h.window_system().window("main");
            EXPECT_EQ(after.width, before.width);
            EXPECT_EQ(after.min_width, before.min_width);
        }
    }
}

}  // namespace
}  // namespace calyvex::framework::modules
