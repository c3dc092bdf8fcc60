/*
 * Tests the close-confirmation flow on a headless harness. The CloseFlow fixture builds the
 * application with the shell's hooks and a set-up that does nothing, records every
 * "show-close-confirmation" payload under a lock, and simulates window-manager close requests.
 * After each request it drains the main-thread queue, then checks the window's destroyed mark, the
 * recorded payloads and the process-wide close flag. Death tests run confirm_close_app through the
 * dispatcher in a child process. Separate tests check open_url's pass-through to the URL launcher
 * and end_tracked_runs against fake engine children.
 */
#include "app/close_confirmation.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include "app/dispatch.h"
#include "app/open_url.h"
#include "app/run.h"
#include "framework/headless_harness.h"
#include "state/active_processes.h"
#include "state/close_confirmation_flag.h"
#include "tests/fake-engine/fake_engine.h"

namespace calyvex::app {
namespace {

using namespace std::chrono_literals;
using framework::HeadlessHarness;
using framework::Json;

// An application with the shell's hooks and a set-up that does nothing, counting the close events it emits.
class CloseFlow : public testing::Test {
  protected:
    CloseFlow()
        : h_(assemble_application([](framework::AppHandle&) { return framework::Result<>(); }),
             config::build_app_context()) {
        // The flag lives in process-wide state that every test in the binary shares, so an earlier
        // test that left a close held back would let this test's first close go straight through.
        state::close_confirmation_flag_ref().store(false);
        // The listener fills payloads_ and announced() reads it from the test thread, so both take
        // mutex_.
        h_.app().listen("show-close-confirmation", [this](const Json& payload) {
            std::lock_guard lock(mutex_);
            payloads_.push_back(payload);
        });
        // The harness logs "create main hidden" once the main window exists; simulating a close
        // before then would find no main window.
        EXPECT_TRUE(h_.wait_for_entry("create main hidden"));
    }

    // The close button of the window manager, then everything it queued.
    void close_by_window_manager(const std::string& label) {
        h_.window_system().simulate_close_request(label);
        settle();
    }
    // A close request travels through a few queued steps (event, hook, emit): wait behind each of them.
    void settle() {
        // Each round queues an empty task on the main thread and blocks until it has run, so
        // anything queued there before it has run too. Five rounds cover steps that each queue the
        // next one.
        for (int round = 0; round < 5; ++round) {
            // The queued task keeps its own copy of the pointer, so the promise it fulfils is
            // shared.
            auto served = std::make_shared<std::promise<void>>();
            auto done = served->get_future();
            h_.app().run_on_main_thread([served] { served->set_value(); });
            done.wait();
        }
    }
    // Returns a copy taken under the lock, so assertions compare a snapshot and never the vector
    // the listener may still be filling.
    std::vector<Json> announced() {
        std::lock_guard lock(mutex_);
        return payloads_;
    }
    // The result of window(label) is dereferenced, so the label must be one the simulated window
    // system knows.
    bool destroyed(const std::string& label) { return h_.window_system().window(label)->destroyed; }

    HeadlessHarness h_;
    std::mutex mutex_;
    std::vector<Json> payloads_;
};

// One close request leaves the window standing, records exactly one payload, an empty JSON object,
// and leaves the flag set for the page to answer.
TEST_F(CloseFlow, the_first_close_of_the_main_window_is_held_back_and_announced_once) {
    close_by_window_manager(config::MAIN_WINDOW_LABEL);
    EXPECT_FALSE(destroyed(config::MAIN_WINDOW_LABEL));
    EXPECT_EQ(announced(), std::vector<Json>{Json::object()});
    EXPECT_TRUE(state::close_confirmation_flag_ref().load());
}

// The second request finds the flag set, so the hook returns before prevent_close and the window
// is destroyed without a second announcement.
TEST_F(CloseFlow, a_second_close_while_asking_goes_through) {
    close_by_window_manager(config::MAIN_WINDOW_LABEL);
    close_by_window_manager(config::MAIN_WINDOW_LABEL);
    EXPECT_TRUE(destroyed(config::MAIN_WINDOW_LABEL));
    EXPECT_EQ(announced().size(), 1u);
}

// Cancel clears the flag, so the hook treats the next request as a first one again: it is held
// back and announced, for two payloads in all.
TEST_F(CloseFlow, after_cancel_the_next_close_is_held_back_again) {
    close_by_window_manager(config::MAIN_WINDOW_LABEL);
    ASSERT_TRUE(cancel_close_app().has_value());
    EXPECT_FALSE(state::close_confirmation_flag_ref().load());
    close_by_window_manager(config::MAIN_WINDOW_LABEL);
    EXPECT_FALSE(destroyed(config::MAIN_WINDOW_LABEL));
    EXPECT_EQ(announced().size(), 2u);
}

// With no close pending the flag is already false and stays false, so the next close is still
// announced exactly once.
TEST_F(CloseFlow, cancel_without_a_pending_close_changes_nothing) {
    ASSERT_TRUE(cancel_close_app().has_value());
    EXPECT_FALSE(state::close_confirmation_flag_ref().load());
    close_by_window_manager(config::MAIN_WINDOW_LABEL);
    EXPECT_EQ(announced().size(), 1u);
}

// The hook ignores every label other than the main window's, so the splash window closes at once,
// with no payload and the flag untouched.
TEST_F(CloseFlow, the_splash_window_closes_without_asking) {
    close_by_window_manager(config::SPLASH_WINDOW_LABEL);
    EXPECT_TRUE(destroyed(config::SPLASH_WINDOW_LABEL));
    EXPECT_TRUE(announced().empty());
    EXPECT_FALSE(state::close_confirmation_flag_ref().load());
}

// The page calls confirm_close_app through the dispatcher; the process ends with 0 and the call is never answered.
void confirm_through_the_dispatcher(bool close_pending) {
    HeadlessHarness h(assemble_application([](framework::AppHandle&) { return framework::Result<>(); }),
                      config::build_app_context());
    // The child process polls until the core has registered the main window, because get_window is
    // empty before that.
    while (!h.app().get_window(config::MAIN_WINDOW_LABEL))
        std::this_thread::sleep_for(5ms);
    if (close_pending) {
        h.window_system().simulate_close_request(config::MAIN_WINDOW_LABEL);
        // Waiting for the flag makes sure the hook has run, so the confirm happens with a close
        // really pending.
        while (!state::close_confirmation_flag_ref().load())
            std::this_thread::sleep_for(5ms);
    }
    framework::WindowHandle window = *h.app().get_window(config::MAIN_WINDOW_LABEL);
    // The call is built and dispatched on the main thread, as the bridge does. Its responder
    // writes "answered" to standard error, which the empty-output expectation rules out.
    h.app().run_on_main_thread([window] {
        framework::CommandCall call{"confirm_close_app", Json::object(), window,
                                    framework::Responder([](bool, Json) { std::fprintf(stderr, "answered\n"); })};
        invoke_handler(call);
    });
    // The confirm ends the process from the main thread; the bound only keeps a confirm that does not from hanging.
    std::this_thread::sleep_for(60s);
    // This line is reached only when the confirm did not end the process. Exit code 3 and this
    // text then fail both the exit-code and the output expectations.
    std::fprintf(stderr, "still running\n");
    std::exit(3);
}

TEST(CloseFlowDeathTest, confirm_ends_the_process_with_0_whether_or_not_a_close_was_pending) {
    // The harness starts threads. The threadsafe style runs each child by re-executing the test
    // binary instead of forking this multithreaded process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(confirm_through_the_dispatcher(true), testing::ExitedWithCode(0), "^$");
    EXPECT_EXIT(confirm_through_the_dispatcher(false), testing::ExitedWithCode(0), "^$");
}

// The launcher receives the text exactly as given, leading blank and spaces included. Its error
// comes back prefixed with "Failed to open URL: ".
TEST(OpenUrl, answers_once_the_handler_took_the_text_and_names_its_failure) {
    std::vector<std::string> handed;
    std::mutex mutex;
    framework::AppBuilder builder;
    builder.url_launcher([&](const std::string& url) -> framework::Result<> {
        std::lock_guard lock(mutex);
        handed.push_back(url);
        if (url.starts_with("bad:"))
            return framework::fail("no handler for scheme bad");
        return {};
    });
    HeadlessHarness h(std::move(builder), config::build_app_context());

    EXPECT_TRUE(open_url(h.app(), " https://example.org/a b?c#d").has_value());
    auto failed = open_url(h.app(), "bad:thing");
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "Failed to open URL: no handler for scheme bad");
    EXPECT_EQ(handed, (std::vector<std::string>{" https://example.org/a b?c#d", "bad:thing"}));
}

TEST(EndTrackedRuns, a_confirmed_close_ends_every_tracked_run_and_leaves_the_table_empty) {
    fake_engine::ScratchFolder folder;
    // Runs that would never end by themselves, as a paused one waits for its pause file to go.
    fake_engine::use_script(folder, "hang\n");
    std::vector<platform::ChildProcess> runs;
    for (const std::string id : {"conv_1", "send_2", "extract_3"}) {
        auto child = platform::ChildProcess::spawn({fake_engine::path(), {}, {}});
        ASSERT_TRUE(child.has_value()) << child.error();
        // The table holds only a reference to each child, while the test keeps the ChildProcess
        // itself so that it can wait on the exit.
        state::active_processes_ref().insert(id, child->ref());
        runs.push_back(std::move(*child));
    }
    end_tracked_runs();
    for (auto& run : runs) {
        // The bound only keeps a failing test from hanging: the wait ends with the exit itself.
        EXPECT_EQ(run.wait_for_exit(10s).value_or(false), true);
    }
    // Every id must be gone from the table, which the take-all inside end_tracked_runs ensures.
    for (const std::string id : {"conv_1", "send_2", "extract_3"})
        EXPECT_FALSE(state::active_processes_ref().contains(id)) << id;
}

}  // namespace
}  // namespace calyvex::app
