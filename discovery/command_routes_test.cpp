// The discovery commands as the page reaches them: through the dispatcher's argument reading, on the headless
// back-end (which has no native dialogs), with the process's own environment and clock.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <future>
#include <thread>

#include "app/dispatch.h"
#include "config/app_context.h"
#include "discovery/detection_cache.h"
#include "discovery/test_tree.h"
#include "framework/headless_harness.h"

namespace calyvex::discovery {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Every page call the harness receives goes to app::invoke_handler, so commands are reached
// through the same argument reading the application uses.
framework::AppBuilder with_dispatcher() {
    framework::AppBuilder builder;
    builder.invoke_handler([](framework::CommandCall& call) { return app::invoke_handler(call); });
    return builder;
}

// Points an environment variable elsewhere for one test, or removes it.
class ScopedEnv {
  public:
    // The former value is saved before the change so the destructor can put it back. A variable
    // that was unset before is unset again afterwards, and a nullopt value removes the variable
    // for the test.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = ::getenv(name))
            old_ = old;
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

  private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// Builds the headless application with the dispatcher and records every "detect-progress" and
// "detect-item" event it sends. The records are kept under mutex_, so delivered() can copy the
// list while listener callbacks may still arrive.
class DiscoveryRoutes : public testing::Test {
  protected:
    DiscoveryRoutes() : harness_(with_dispatcher(), config::build_app_context()) {
        for (const char* name : {"detect-progress", "detect-item"}) {
            // Each listener captures its own event name, so a record says which of the two events
            // arrived.
            harness_.app().listen(name, [this, name](const json& payload) {
                std::lock_guard lock(mutex_);
                events_.push_back({name, payload});
            });
        }
    }
    // The detection cache is shared by the whole process. Clearing it before and after each test
    // keeps a list cached by one test from answering another test's detection.
    void SetUp() override { ASSERT_TRUE(clear_pst_cache()); }
    void TearDown() override { ASSERT_TRUE(clear_pst_cache()); }

    // The answer of one page call from the main window: true and the value, or false and the error text.
    std::pair<bool, json> call(const std::string& name, json args) {
        // The promise is shared with the responder, so a late answer after the 10-second limit
        // still writes to a live promise rather than to one freed with this frame.
        auto answered = std::make_shared<std::promise<std::pair<bool, json>>>();
        auto answer = answered->get_future();
        framework::AppHandle application = harness_.app();
        // The call is routed on the main thread with the main window as its caller, as a page call
        // would be. main_window() is evaluated here on the test thread, while the lambda is built.
        application.run_on_main_thread([application, name, args, window = main_window(), answered] {
            application.route_call({name, args, window, framework::Responder([answered](bool ok, json value) {
                                        answered->set_value({ok, std::move(value)});
                                    })});
        });
        // A command that never answers fails the test with "no answer" instead of hanging it.
        if (answer.wait_for(10s) != std::future_status::ready)
            return {false, "no answer"};
        return answer.get();
    }

    framework::WindowHandle main_window() {
        // Polls up to 1000 times at 10 ms, about 10 seconds, for the headless back-end to create
        // the main window.
        for (int i = 0; i < 1000; ++i) {
            if (auto window = harness_.app().get_window("main"))
                return *window;
            std::this_thread::sleep_for(10ms);
        }
        throw std::runtime_error("no main window");
    }

    // Every event sent so far; those sent before the call have all been delivered by its return.
    std::vector<std::pair<std::string, json>> delivered() {
        // The empty main-thread task is the barrier on which the guarantee above rests.
        harness_.on_main([] {});
        std::lock_guard lock(mutex_);
        return events_;
    }

    // Declared before harness_, so the file tree is created before the harness and removed after
    // it.
    TestTree tree_;
    framework::HeadlessHarness harness_;
    std::mutex mutex_;
    std::vector<std::pair<std::string, json>> events_;
};

// The record carries the file's full path and its size, here 7. A call without folderPath is
// refused by the argument reading before the command runs.
TEST_F(DiscoveryRoutes, the_folder_scan_reads_its_folder_and_answers_the_records) {
    tree_.file("cals/a.ics", 7);
    auto [ok, value] = call("scan_folder_for_pst_files", {{"folderPath", tree_.at("cals")}});
    ASSERT_TRUE(ok) << value;
    ASSERT_EQ(value.size(), 1u);
    EXPECT_EQ(value[0]["path"], tree_.at("cals/a.ics"));
    EXPECT_EQ(value[0]["size"], 7);

    // The error names both the missing argument and the command.
    std::tie(ok, value) = call("scan_folder_for_pst_files", json::object());
    EXPECT_FALSE(ok);
    EXPECT_EQ(value,
              "invalid args `folderPath` for command `scan_folder_for_pst_files`: command "
              "scan_folder_for_pst_files missing required key folderPath");
}

// HOME points into the fixture and PUBLIC is removed, so the detection walks eight roots and finds
// one file on the Desktop.
TEST_F(DiscoveryRoutes, detection_events_reach_the_windows_and_cancel_and_clear_answer_null) {
    tree_.file("home/Desktop/a.ics");
    ScopedEnv home("HOME", tree_.at("home"));
    ScopedEnv no_public("PUBLIC", std::nullopt);

    auto [ok, value] = call("detect_outlook_pst_files", {{"detectionId", "det-route"}, {"window", json::object()}});
    ASSERT_TRUE(ok) << value;
    ASSERT_EQ(value.size(), 1u);
    EXPECT_EQ(value[0]["path"], tree_.at("home/Desktop/a.ics"));
    const auto events = delivered();
    // Eight progress events, one per root under HOME, plus one item give 9. Desktop is the fifth
    // root, so its progress event is at index 4 and its item follows at index 5.
    ASSERT_EQ(events.size(), 9u);
    EXPECT_EQ(events[4].first, "detect-progress");
    EXPECT_EQ(events[4].second["message"], "Scanning: " + tree_.at("home/Desktop"));
    EXPECT_EQ(events[5],
              (std::pair<std::string, json>{"detect-item", {{"detectionId", "det-route"}, {"item", value[0]}}}));

    // An id that no run has used can still be cancelled, and the command answers null.
    EXPECT_EQ(call("cancel_detection", {{"detectionId", "det-route-2"}}), (std::pair<bool, json>{true, nullptr}));
    // The cache must be cleared because a fresh cached list answers even a cancelled id; without
    // this the next detection would succeed.
    EXPECT_EQ(call("clear_pst_cache", json::object()), (std::pair<bool, json>{true, nullptr}));
    std::tie(ok, value) = call("detect_outlook_pst_files", {{"detectionId", "det-route-2"}});
    EXPECT_EQ(std::make_pair(ok, value), (std::pair<bool, json>{false, "Detection cancelled"}));
    // An integer id is refused by the argument reading with a type error, before cancel_detection
    // runs.
    std::tie(ok, value) = call("cancel_detection", {{"detectionId", 5}});
    EXPECT_FALSE(ok);
    EXPECT_EQ(value,
              "invalid args `detectionId` for command `cancel_detection`: invalid type: integer `5`, expected "
              "a string");
}

// The headless back-end has no native dialogs, so the file picker answers an empty array and the
// folder picker an empty string, as a cancelled dialog would.
TEST_F(DiscoveryRoutes, without_native_dialogs_the_pickers_answer_as_if_cancelled) {
    EXPECT_EQ(call("select_pst_files", json::object()), (std::pair<bool, json>{true, json::array()}));
    EXPECT_EQ(call("select_pst_folder", json::object()), (std::pair<bool, json>{true, ""}));
}

}  // namespace
}  // namespace calyvex::discovery
