#pragma once

// The application's core behind its handles: the window registry, the hooks, the main-thread queue and the
// routing of calls.

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/app.h"
#include "framework/window_system/window_system.h"

namespace calyvex::framework {

// The registry entry of one window. `alive` turns false once, when the window is destroyed; handles keep the
// entry, never the native window.
struct WindowSlot {
    WindowId id = 0;
    std::string label;
    std::atomic<bool> alive{true};
};

// The application behind every AppHandle and WindowHandle: registry, hooks, main-thread queue and routing.
class AppCore : public WindowSystemEvents, public std::enable_shared_from_this<AppCore> {
  public:
    AppCore(config::AppContext context, std::unique_ptr<WindowSystem> window_system);

    config::AppContext context;
    std::vector<std::shared_ptr<Module>> modules;
    SetupHook setup;
    CommandDispatcher dispatcher;
    WindowEventHook window_event_hook;
    AccessCheck access_check;
    UrlLauncher url_launcher;

    WindowSystem& window_system() { return *window_system_; }
    int run();
    void exit(int exit_code);
    bool on_main_thread() const;
    void post(std::function<void()> task);

    // Runs `op` against the window on the main thread and answers its outcome; from another thread it is queued
    // and waited for.
    template <class T>
    Result<T> window_op(const std::shared_ptr<WindowSlot>& slot, std::function<Result<T>(WindowSystem&, WindowId)> op);
    // Queues a close request: CloseRequested goes to the hook, and unless prevented the window is destroyed.
    void request_close(const std::shared_ptr<WindowSlot>& slot);
    void destroy_window(const std::shared_ptr<WindowSlot>& slot);

    std::shared_ptr<WindowSlot> find(const std::string& label) const;
    std::vector<std::shared_ptr<WindowSlot>> open_windows() const;

    void emit(const std::string* only_label, const std::string& event, const Json& payload);
    void listen(const std::string& event, std::function<void(const Json&)> listener);
    void route_call(CommandCall call, const std::string& page_url);

    // WindowSystemEvents
    void window_event(WindowId window, WindowEvent& event) override;
    AssetResponse serve_asset(const std::string& path) override;
    void page_message(WindowId window, const std::string& page_url, const std::string& body,
                      std::function<void(std::string reply_json)> reply) override;

    // Page-message handling is installed by the bridge; until then page messages are ignored.
    std::function<void(AppHandle, WindowHandle, const std::string& page_url, const std::string& body,
                       std::function<void(std::string)> reply)>
        page_message_handler;
    // Serves the application's own scheme from the context's asset table (AppBuilder::build installs it).
    std::function<AssetResponse(const std::string& path)> asset_handler;

  private:
    void create_configured_windows();
    std::shared_ptr<WindowSlot> slot_of(WindowId id) const;

    std::unique_ptr<WindowSystem> window_system_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<WindowSlot>> windows_;  // creation order
    std::map<std::string, std::vector<std::function<void(const Json&)>>> listeners_;
    std::thread::id main_thread_;
    std::atomic<bool> running_{false};
    int exit_code_ = 0;
};

template <class T>
Result<T> AppCore::window_op(const std::shared_ptr<WindowSlot>& slot,
                             std::function<Result<T>(WindowSystem&, WindowId)> op) {
    auto attempt = [this, slot, op]() -> Result<T> {
        if (!slot->alive)
            return fail("window \"" + slot->label + "\" is closed");
        return op(*window_system_, slot->id);
    };
    if (on_main_thread())
        return attempt();
    if (!running_)
        return fail("the event loop is not running");
    auto promise = std::make_shared<std::promise<Result<T>>>();
    std::future<Result<T>> outcome = promise->get_future();
    post([promise, attempt] { promise->set_value(attempt()); });
    return outcome.get();
}

}  // namespace calyvex::framework
