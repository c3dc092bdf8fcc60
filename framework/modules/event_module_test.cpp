/*
 * Drives the event module through the harness and, for each window, counts the scripts run in its
 * page that carry a given event. These counts check the listen ids and name validation. They also
 * check that emit reaches native listeners and both pages while emit_to reaches only its target,
 * and that resizes, drops and downloads reach only their own window's page.
 */
#include "framework/modules/event_module.h"

#include <gtest/gtest.h>

#include "framework/modules/module_test_harness.h"
#include "framework/window_system/window_page_events.h"

namespace calyvex::framework::modules {
namespace {

// The scripts that delivered `event` to the window's page.
int deliveries(ModuleHarness& h, const std::string& label, const std::string& event) {
    int count = 0;
    // The needle holds the event as quoted JSON, closing quote included, so "one" cannot match a
    // script for an event that only starts with it.
    std::string needle = "__event(" + Json(event).dump();
    // Expects a label that the headless window system knows.
    std::optional<HeadlessWindow> window = h.window_system().window(label);
    for (const std::string& script : window->scripts)
        if (script.find(needle) != std::string::npos)
            ++count;
    return count;
}

TEST(EventModule, listen_answers_the_handler_id_and_checks_the_event_name) {
    ModuleHarness h({make_event_module()});
    Json target = {{"kind", "Window"}, {"label", "main"}};
    EXPECT_EQ(
        h.call("plugin:event|listen", {{"event", WINDOW_RESIZED_EVENT}, {"target", target}, {"handler", 7}}).value, 7);
    // Without a handler a fresh id is answered, checked only as a number.
    EXPECT_TRUE(h.call("plugin:event|listen", {{"event", "detect-progress"}}).value.is_number());
    EXPECT_TRUE(h.call("plugin:event|unlisten", {{"event", "detect-progress"}, {"eventId", 7}}).ok);
    // Each bad name gets the same message: empty, a space, a semicolon, angle brackets.
    for (const char* bad : {"", "two words", "semi;colon", "<script>"}) {
        Answer a = h.call("plugin:event|listen", {{"event", bad}, {"handler", 1}});
        EXPECT_FALSE(a.ok) << bad;
        EXPECT_EQ(
            a.error(),
            "invalid args `event` for command `listen`: event names may hold only letters, digits, -, /, : and _");
    }
    // A missing event key fails in string_arg, before the character check.
    EXPECT_EQ(h.call("plugin:event|listen", Json::object()).error(),
              "invalid args `event` for command `listen`: missing required key event");
}

TEST(EventModule, emit_reaches_every_page_and_emit_to_only_its_target) {
    ModuleHarness h({make_event_module()});
    std::promise<Json> heard;
    // The test waits on the promise's future until the native listener has run.
    h.app().listen("from-page", [&](const Json& payload) { heard.set_value(payload); });
    EXPECT_TRUE(h.call("plugin:event|emit", {{"event", "from-page"}, {"payload", {{"a", 1}}}}).ok);
    EXPECT_EQ(heard.get_future().get(), (Json{{"a", 1}}));
    EXPECT_EQ(deliveries(h, "main", "from-page"), 1);
    EXPECT_EQ(deliveries(h, "splashscreen", "from-page"), 1);

    EXPECT_TRUE(
        h.call("plugin:event|emit_to", {{"target", {{"kind", "Window"}, {"label", "splashscreen"}}}, {"event", "one"}})
            .ok);
    EXPECT_TRUE(h.call("plugin:event|emit_to", {{"target", "main"}, {"event", "two"}}).ok);
    EXPECT_TRUE(h.call("plugin:event|emit_to", {{"target", {{"kind", "Any"}}}, {"event", "three"}}).ok);
    // Runs an empty task on the main thread so that the emits queued before it have been delivered
    // when the counts are read.
    h.harness().on_main([] {});
    EXPECT_EQ(deliveries(h, "splashscreen", "one"), 1);
    EXPECT_EQ(deliveries(h, "main", "one"), 0);
    EXPECT_EQ(deliveries(h, "main", "two"), 1);
    EXPECT_EQ(deliveries(h, "splashscreen", "two"), 0);
    EXPECT_EQ(deliveries(h, "main", "three"), 1);
    EXPECT_EQ(deliveries(h, "splashscreen", "three"), 1);
    // A Window target without a label is rejected, and the message names the kind.
    EXPECT_EQ(h.call("plugin:event|emit_to", {{"target", {{"kind", "Window"}}}, {"event", "x"}}).error(),
              "invalid args `target` for command `emit_to`: a target of kind Window needs a label");
}

TEST(WindowPageEvents, resize_and_drops_reach_only_their_own_window_page) {
    ModuleHarness h({make_event_module()});
    std::promise<Json> resized, dropped;
    h.app().listen(WINDOW_RESIZED_EVENT, [&](const Json& p) { resized.set_value(p); });
    h.app().listen(WINDOW_DRAG_DROP_EVENT, [&](const Json& p) { dropped.set_value(p); });
    WindowEvent resize{WindowEventKind::Resized};
    resize.width = 1200;
    resize.height = 700;
    h.window_system().simulate_event("main", resize);
    WindowEvent drop{WindowEventKind::Drop};
    drop.paths = {"/home/u/a.ics", "/home/u/b.txt"};
    drop.x = 10;
    drop.y = 20;
    h.window_system().simulate_event("main", drop);
    // A drag leave carries no fields and is checked only by its delivery count.
    h.window_system().simulate_event("main", WindowEvent{WindowEventKind::DragLeave});
    EXPECT_EQ(resized.get_future().get(), (Json{{"width", 1200}, {"height", 700}}));
    EXPECT_EQ(dropped.get_future().get(),
              (Json{{"paths", {"/home/u/a.ics", "/home/u/b.txt"}}, {"position", {{"x", 10}, {"y", 20}}}}));
    h.harness().on_main([] {});
    EXPECT_EQ(deliveries(h, "main", WINDOW_RESIZED_EVENT), 1);
    EXPECT_EQ(deliveries(h, "main", WINDOW_DRAG_LEAVE_EVENT), 1);
    // The splashscreen page sees none of the main window's events.
    EXPECT_EQ(deliveries(h, "splashscreen", WINDOW_RESIZED_EVENT), 0);
    EXPECT_EQ(deliveries(h, "splashscreen", WINDOW_DRAG_DROP_EVENT), 0);
}

TEST(WindowPageEvents, download_outcomes_reach_the_page_that_started_them) {
    ModuleHarness h({make_event_module()});
    std::promise<Json> finished, failed;
    h.app().listen(WINDOW_DOWNLOAD_FINISHED_EVENT, [&](const Json& p) { finished.set_value(p); });
    h.app().listen(WINDOW_DOWNLOAD_FAILED_EVENT, [&](const Json& p) { failed.set_value(p); });
    WindowEvent saved{WindowEventKind::DownloadFinished};
    saved.name = "a.pdf";
    // The name and the saved path differ and are both passed through unchanged.
    saved.path = "/home/u/Downloads/a (1).pdf";
    h.window_system().simulate_event("main", saved);
    WindowEvent refused{WindowEventKind::DownloadFailed};
    refused.name = "b.txt";
    refused.error = "No space left on device";
    h.window_system().simulate_event("main", refused);
    EXPECT_EQ(finished.get_future().get(), (Json{{"name", "a.pdf"}, {"path", "/home/u/Downloads/a (1).pdf"}}));
    EXPECT_EQ(failed.get_future().get(), (Json{{"name", "b.txt"}, {"error", "No space left on device"}}));
    h.harness().on_main([] {});
    EXPECT_EQ(deliveries(h, "main", WINDOW_DOWNLOAD_FAILED_EVENT), 1);
    EXPECT_EQ(deliveries(h, "splashscreen", WINDOW_DOWNLOAD_FINISHED_EVENT), 0);
}

}  // namespace
}  // namespace calyvex::framework::modules
