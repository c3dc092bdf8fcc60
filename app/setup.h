#pragma once

// The set-up hook of the application and the hand-over from the splash window to the main window.

#include <chrono>
#include <optional>

#include "framework/app.h"

namespace calyvex::app {

// Time between the set-up hook and the hand-over from the splash window to the main window.
inline constexpr std::chrono::nanoseconds HANDOVER_DELAY = std::chrono::seconds(8);

// The set-up hook: starts the engine service without waiting for it, switches the splash window's decorations and
// shadow off, and starts the hand-over task when both windows exist. Always answers success.
framework::Result<> setup_app(framework::AppHandle& app);
// The same with another hand-over delay, or with none (`std::nullopt`): then no hand-over task starts, and the splash
// and the hidden main window stay until `close_splashscreen`. Tests use it, and the program started for a driving
// test that asks to hand over itself.
framework::Result<> setup_app(framework::AppHandle& app, std::optional<std::chrono::nanoseconds> handover_delay);

// Sleeps `delay` on its worker thread, then closes the splash window and shows and focuses the main window; every
// error is dropped and the next step runs.
void splash_handover_timer(framework::WindowHandle splash, framework::WindowHandle main,
                           std::chrono::nanoseconds delay = HANDOVER_DELAY);

// The hand-over at once: closes the splash window (if any), shows and focuses the main window (if any). Stops at
// the first failure with "Failed to close splashscreen: {}", "Failed to show main window: {}" or
// "Failed to focus main window: {}".
framework::Result<> close_splashscreen(framework::AppHandle& app);

// The dispatcher's wrapper: answers the call with null, or rejects it with the error text.
void close_splashscreen_invoke(framework::AppHandle& app, const framework::Responder& responder);

}  // namespace calyvex::app
