/*
 * Starts the program: run calls assemble_application first, then builds the application context on
 * a thread of its own with an 8 MiB stack, then builds the application with a new window system
 * and runs its event loop. The context thread writes either the context or the failure text into a
 * ContextThreadState that the caller reads only after joining the thread. A context that cannot be
 * built ends the process with CONTEXT_FAILURE_EXIT_STATUS; an application that cannot be built
 * ends it through fatal.
 */
#include "app/run.h"

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

#include "app/close_confirmation.h"
#include "app/dispatch.h"
#include "app/modules.h"
#include "app/setup.h"
#include "framework/call_access.h"

namespace calyvex::app {
namespace {

// Written only by the context thread and read only after pthread_join, so it needs no lock; a
// build that returns fills context, and one that throws fills failure.
struct ContextThreadState {
    std::function<config::AppContext()> build_context;
    std::optional<config::AppContext> context;
    std::string failure;
};

void* context_thread_entry(void* arg) {
    auto* state = static_cast<ContextThreadState*>(arg);
    // The thread gets a name of its own; the result is not checked.
    pthread_setname_np(pthread_self(), "app-context");
    // An exception must not leave a pthread entry function, so every throw is turned into text for
    // the joining thread.
    try {
        state->context = app_context_thread_main(state->build_context);
    } catch (const std::exception& e) {
        state->failure = e.what();
    } catch (...) {
        state->failure = "unknown failure";
    }
    return nullptr;
}

// Ends with EXIT_FAILURE, the status 1 that the death test expects.
[[noreturn]] void fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::exit(EXIT_FAILURE);
}

// Builds the context on a thread with an 8 MiB stack and waits for it.
config::AppContext build_context_on_thread(const std::function<config::AppContext()>& build_context) {
    // The thread receives a pointer to this stack object; it stays valid because the thread is
    // joined before this function returns.
    ContextThreadState state{build_context, std::nullopt, {}};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // 8 * 1024 * 1024 = 8388608 bytes, the number run_test reads back from inside the build.
    pthread_attr_setstacksize(&attributes, CONTEXT_THREAD_STACK_BYTES);
    pthread_t thread;
    int error = pthread_create(&thread, &attributes, context_thread_entry, &state);
    // Changing or destroying the attributes after creation does not affect the thread already
    // created.
    pthread_attr_destroy(&attributes);
    if (error != 0)
        fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
    pthread_join(thread, nullptr);
    // An empty context means the build threw, so the process ends with 101 and the captured text,
    // before any window system is made.
    if (!state.context) {
        std::fprintf(stderr, "failed to create the generated application context: %s\n", state.failure.c_str());
        std::fflush(stderr);
        std::exit(CONTEXT_FAILURE_EXIT_STATUS);
    }
    return std::move(*state.context);
}

}  // namespace

config::AppContext app_context_thread_main(const std::function<config::AppContext()>& build_context) {
    return build_context();
}

// An empty setup hook falls back to setup_app with its default hand-over delay.
framework::AppBuilder assemble_application(framework::SetupHook setup, bool single_instance) {
    framework::AppBuilder builder;
    for (auto& module : shell_modules(single_instance))
        builder.add_module(module);
    builder.setup(setup ? std::move(setup)
                        : framework::SetupHook([](framework::AppHandle& a) { return setup_app(a); }));
    builder.invoke_handler([](framework::CommandCall& call) { return invoke_handler(call); });
    builder.on_window_event(
        [](framework::WindowHandle& window, framework::WindowEvent& event) { on_main_window_event(window, event); });
    builder.access_check(framework::command_access_check());
    return builder;
}

int run(RunParts parts) {
    framework::AppBuilder builder = assemble_application(std::move(parts.setup), parts.single_instance);
    // The window system is made only in the next line, so a failed context build ends the process
    // before any window exists.
    config::AppContext context = build_context_on_thread(parts.build_context);
    framework::Result<framework::App> app = builder.build(std::move(context), parts.make_window_system());
    if (!app)
        fatal("error while running the application: " + app.error());
    // The event loop's status becomes the process status through shell_main.
    return app->run();
}

}  // namespace calyvex::app
