/*
 * Sets up the running application and moves it from the splash window to the main window.
 * setup_app starts the engine backend on a runtime task, switches off the splash's decorations and
 * shadow, and, with a delay and both windows present, spawns splash_handover_timer.
 * close_splashscreen does the same hand-over at once but reports the first error, and
 * close_splashscreen_invoke turns its result into a page answer.
 */
#include "app/setup.h"

#include "engine/service_start.h"
#include "framework/runtime.h"

namespace calyvex::app {

using framework::AppHandle;
using framework::Result;
using framework::WindowHandle;

// The program's default: the hand-over runs after HANDOVER_DELAY, eight seconds.
Result<> setup_app(AppHandle& app) {
    return setup_app(app, HANDOVER_DELAY);
}

Result<> setup_app(AppHandle& app, std::optional<std::chrono::nanoseconds> handover_delay) {
    // Spawned, not awaited, so set-up returns while the backend is still starting.
    framework::runtime::spawn(engine::start_backend_on_setup);

    std::optional<WindowHandle> splash = app.get_window(config::SPLASH_WINDOW_LABEL);
    std::optional<WindowHandle> main = app.get_window(config::MAIN_WINDOW_LABEL);
    if (splash) {
        // The configuration defines the splash without both already; set them again, whatever the first answers.
        (void)splash->set_decorations(false);
        (void)splash->set_shadow(false);
    }
    // Without a delay, or when either window is missing from the configuration, no timer starts,
    // and only close_splashscreen hands over.
    if (splash && main && handover_delay) {
        // The window handles and the delay are captured by value, so the task does not depend on
        // this call's locals.
        framework::runtime::spawn(
            [splash = *splash, main = *main, delay = *handover_delay] { splash_handover_timer(splash, main, delay); });
    }
    return {};
}

void splash_handover_timer(WindowHandle splash, WindowHandle main, std::chrono::nanoseconds delay) {
    framework::runtime::sleep_for(delay);
    (void)splash.close();
    (void)main.show();
    (void)main.set_focus();
}

Result<> close_splashscreen(AppHandle& app) {
    // A missing splash is not an error; the main window is still shown.
    if (std::optional<WindowHandle> splash = app.get_window(config::SPLASH_WINDOW_LABEL)) {
        if (Result<> r = splash->close(); !r)
            return framework::fail("Failed to close splashscreen: " + r.error());
    }
    std::optional<WindowHandle> main = app.get_window(config::MAIN_WINDOW_LABEL);
    // With no main window, nothing is shown, and the call still succeeds.
    if (!main)
        return {};
    if (Result<> r = main->show(); !r)
        return framework::fail("Failed to show main window: " + r.error());
    if (Result<> r = main->set_focus(); !r)
        return framework::fail("Failed to focus main window: " + r.error());
    return {};
}

void close_splashscreen_invoke(AppHandle& app, const framework::Responder& responder) {
    if (Result<> r = close_splashscreen(app); r)
        responder.resolve(nullptr);
    else
        responder.reject(r.error());
}

}  // namespace calyvex::app
