#pragma once

// The main window's close confirmation: the first close request is held back until the page confirms or
// cancels it.

#include "framework/app.h"

namespace calyvex::app {

// The window-event hook: the first close request of the main window is held back, the close flag set and
// "show-close-confirmation" emitted with {}; a close request while the flag is set goes through. Every other event
// and every other window is left alone.
void on_main_window_event(framework::WindowHandle& window, framework::WindowEvent& event);

// The close dialog's "Close": clears the flag, ends every run in ACTIVE_PROCESSES (end_tracked_runs), starts the
// engine-service stop without waiting for it, queues the calling window's destruction and ends the process with
// status 0 at once. Never returns, never answers.
[[noreturn]] void confirm_close_app(framework::WindowHandle window);

// Takes every run out of ACTIVE_PROCESSES and kills its engine through its pidfd.
void end_tracked_runs();

// The close dialog's "Cancel": clears the flag.
framework::Result<> cancel_close_app();

// The task that confirm_close_app starts: stops the engine service and writes its failure, if any, to standard
// error as "Failed to stop backend service: {}".
void stop_backend_on_close();

}  // namespace calyvex::app
