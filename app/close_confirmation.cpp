#include "app/close_confirmation.h"

#include <cstdio>
#include <cstdlib>

#include "engine/service_stop.h"
#include "framework/runtime.h"
#include "state/active_processes.h"
#include "state/close_confirmation_flag.h"

namespace calyvex::app {

void on_main_window_event(framework::WindowHandle& window, framework::WindowEvent& event) {
    if (event.kind != framework::WindowEventKind::CloseRequested || window.label() != config::MAIN_WINDOW_LABEL)
        return;
    state::CloseConfirmationFlag& pending = state::close_confirmation_flag_ref();
    if (pending.load())
        return;
    // Held back before the flag is set, and the flag set before the event goes out: an answer always finds it set.
    event.prevent_close();
    pending.store(true);
    window.app().emit("show-close-confirmation", framework::Json::object());
}

void end_tracked_runs() {
    for (const auto& [run_id, process] : state::active_processes_ref().take_all())
        (void)process.kill();
}

void confirm_close_app(framework::WindowHandle window) {
    state::close_confirmation_flag_ref().store(false);
    // Paused runs included: nobody is left to resume, cancel or read them. The service stops by itself at the end
    // of its input, and every engine child at the close of its lifeline, should the stop below not get to run.
    end_tracked_runs();
    framework::runtime::spawn(stop_backend_on_close);
    window.app().run_on_main_thread([window]() mutable { (void)window.destroy(); });
    std::fflush(stderr);
    // No static destructor may run while GTK and the web views still live on other threads.
    std::_Exit(0);
}

framework::Result<> cancel_close_app() {
    state::close_confirmation_flag_ref().store(false);
    return {};
}

void stop_backend_on_close() {
    if (auto stopped = engine::stop_backend_service(); !stopped)
        std::fprintf(stderr, "Failed to stop backend service: %s\n", stopped.error().c_str());
}

}  // namespace calyvex::app
