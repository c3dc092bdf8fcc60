/*
 * Death tests for run: each runs it in a child process and checks the exit code and the text on
 * stderr. The window system is headless; one kind's init fails the way GTK does without a display,
 * and context builds are replaced by lambdas that throw.
 */
#include "app/run.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "framework/window_system/headless_window_system.h"

namespace calyvex::app {
namespace {

// A window system that cannot run here, as GTK without a display.
class NoDisplayWindowSystem : public framework::HeadlessWindowSystem {
  public:
    // Always fails, so builder.build returns an error and run ends through fatal with status 1.
    framework::Result<> init(const config::AppContext&, framework::WindowSystemEvents&) override {
        return framework::fail("cannot open a display");
    }
};

TEST(RunDeathTest, a_failing_context_build_ends_with_101_before_any_window) {
    RunParts parts;
    // The thrown text follows the fixed prefix on stderr.
    parts.build_context = []() -> config::AppContext { throw std::runtime_error("bad constant"); };
    parts.make_window_system = [] { return std::make_unique<framework::HeadlessWindowSystem>(); };
    EXPECT_EXIT(run(std::move(parts)), testing::ExitedWithCode(101),
                "failed to create the generated application context: bad constant");
}

TEST(RunDeathTest, no_display_is_a_fatal_error_naming_it) {
    RunParts parts;
    parts.make_window_system = [] { return std::make_unique<NoDisplayWindowSystem>(); };
    EXPECT_EXIT(run(std::move(parts)), testing::ExitedWithCode(1),
                "error while running the application: cannot open a display");
}

TEST(RunDeathTest, run_builds_the_context_on_a_thread_with_8_mib) {
    RunParts parts;
    parts.build_context = []() -> config::AppContext {
        pthread_attr_t attr;
        std::size_t stack = 0;
        // Reads the stack size of the thread the build runs on and throws it as text, so the 101
        // failure message carries the number: 8 MiB is 8388608 bytes.
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        throw std::runtime_error("stack " + std::to_string(stack));
    };
    parts.make_window_system = [] { return std::make_unique<framework::HeadlessWindowSystem>(); };
    EXPECT_EXIT(run(std::move(parts)), testing::ExitedWithCode(101), "stack 8388608");
}

}  // namespace
}  // namespace calyvex::app
