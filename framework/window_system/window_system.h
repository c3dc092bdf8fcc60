#pragma once

// What the framework asks of a windowing system, and what the window system reports back.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config/app_context.h"
#include "framework/result.h"
#include "framework/window_system/native_dialogs.h"
#include "framework/window_system/window_event.h"

namespace calyvex::framework {

using WindowId = std::uint64_t;

// A response of the asset server to one request of a page on our own origin.
struct AssetResponse {
    int status = 200;
    std::string content_type;
    std::vector<std::uint8_t> body;
};

// What a window system reports to the application core. Every call arrives on the main thread.
class WindowSystemEvents {
  public:
    virtual ~WindowSystemEvents() = default;
    // A window event. For CloseRequested the core decides; the window system never closes a window on its own.
    virtual void window_event(WindowId window, WindowEvent& event) = 0;
    // A request of a page to the application's own scheme, by path ("/", "/assets/x.js").
    virtual AssetResponse serve_asset(const std::string& path) = 0;
    // A message that the page script posted; `reply` may be called once, from the main thread, with the answer.
    virtual void page_message(WindowId window, const std::string& page_url, const std::string& body,
                              std::function<void(std::string reply_json)> reply) = 0;
};

// The windowing system behind the framework: GTK + WebKitGTK for the program, a headless record keeper for tests.
// Every operation except `post` runs on the main thread only; the core guarantees it.
class WindowSystem {
  public:
    virtual ~WindowSystem() = default;

    // Prepares the windowing system; an error means it cannot run here (no display, for example).
    virtual Result<> init(const config::AppContext& context, WindowSystemEvents& events) = 0;
    // Runs the event loop on the calling thread; `on_ready` runs on it first. Returns when `quit` is called.
    virtual void run(std::function<void()> on_ready) = 0;
    virtual void quit() = 0;
    // Queues `task` onto the main thread, first in, first out; callable from any thread.
    virtual void post(std::function<void()> task) = 0;
    // The toolkit's native dialogs, or nothing where there are none (the headless window system).
    virtual NativeDialogs* native_dialogs() { return nullptr; }

    virtual Result<WindowId> create_window(const config::WindowSpec& spec) = 0;
    virtual Result<> destroy(WindowId id) = 0;
    virtual Result<> show(WindowId id) = 0;
    virtual Result<> hide(WindowId id) = 0;
    virtual Result<> set_focus(WindowId id) = 0;
    virtual Result<> set_decorations(WindowId id, bool on) = 0;
    virtual Result<> set_shadow(WindowId id, bool on) = 0;
    virtual Result<> set_size(WindowId id, double width, double height) = 0;
    virtual Result<> set_min_size(WindowId id, double width, double height) = 0;
    virtual Result<> set_resizable(WindowId id, bool on) = 0;
    virtual Result<> center(WindowId id) = 0;
    virtual Result<> minimize(WindowId id) = 0;
    virtual Result<> maximize(WindowId id) = 0;
    virtual Result<> unmaximize(WindowId id) = 0;
    virtual Result<bool> is_maximized(WindowId id) = 0;
    virtual Result<bool> is_visible(WindowId id) = 0;
    virtual Result<> start_dragging(WindowId id) = 0;
    // Runs `script` in the window's page (event delivery, answers of the bridge).
    virtual Result<> eval_script(WindowId id, const std::string& script) = 0;
    // Hands `url` to the system's default handler for it and answers once the handler has taken it, never waiting
    // for the handler to finish. Callable from any thread.
    virtual Result<> open_with_default_handler(const std::string& url);
};

}  // namespace calyvex::framework
