#pragma once

// The program's start: the application context built on a thread of its own, the application assembled from its
// modules and hooks, and the event loop run.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/app_context.h"
#include "framework/app.h"
#include "framework/window_system/window_system.h"

namespace calyvex::app {

inline constexpr std::size_t CONTEXT_THREAD_STACK_BYTES = 8 * 1024 * 1024;
inline constexpr int CONTEXT_FAILURE_EXIT_STATUS = 101;

// What `run` is made of; the program passes the real parts, tests pass the headless window system and fakes.
struct RunParts {
    std::function<config::AppContext()> build_context = config::build_app_context;
    std::function<std::unique_ptr<framework::WindowSystem>()> make_window_system;
    framework::SetupHook setup;  // defaults to setup_app
    // The second-start hand-over; only the program switches it on, tests run many applications side by side.
    bool single_instance = false;
};

// The process entry: ignores SIGPIPE, reads "--automation" and, only with it, "--automation-manual-handover" (no
// hand-over timer: the driving test hands over), and nothing else; calls `run`.
int shell_main(int argc, char** argv);

// Assembles the application (modules in their fixed order, then the set-up hook, the dispatcher and the window-
// event hook), builds the context on an 8 MiB thread, builds the application and runs its event loop. Ends the
// process with 101 when the context cannot be built; with a fatal error when the application cannot be built.
int run(RunParts parts);

// The body of the start-up thread: builds the context. Throws what the build throws.
config::AppContext app_context_thread_main(const std::function<config::AppContext()>& build_context);

// The assembly of `run` without building anything: the five modules and the three hooks.
framework::AppBuilder assemble_application(framework::SetupHook setup, bool single_instance = false);

}  // namespace calyvex::app
