#pragma once

// A window system without a screen, for tests: windows are records and every operation is logged.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/window_system/window_system.h"

namespace calyvex::framework {

// The state of one headless window, as a test sees it.
struct HeadlessWindow {
    config::WindowSpec spec;
    bool visible = false;
    bool focused = false;
    bool decorations = true;
    bool shadow = true;
    bool resizable = true;
    bool maximized = false;
    bool minimized = false;
    double width = 0, height = 0;
    double min_width = 0, min_height = 0;
    bool destroyed = false;
    std::vector<std::string> scripts;  // every script run in its page
};

// A window system with no windows on a screen: windows are records, every operation is logged as "<op> <label>", and
// the event loop is a queue served on the thread that runs it. Tests drive it through the simulate_* calls.
class HeadlessWindowSystem : public WindowSystem {
  public:
    Result<> init(const config::AppContext& context, WindowSystemEvents& events) override;
    void run(std::function<void()> on_ready) override;
    void quit() override;
    void post(std::function<void()> task) override;

    Result<WindowId> create_window(const config::WindowSpec& spec) override;
    Result<> destroy(WindowId id) override;
    Result<> show(WindowId id) override;
    Result<> hide(WindowId id) override;
    Result<> set_focus(WindowId id) override;
    Result<> set_decorations(WindowId id, bool on) override;
    Result<> set_shadow(WindowId id, bool on) override;
    Result<> set_size(WindowId id, double width, double height) override;
    Result<> set_min_size(WindowId id, double width, double height) override;
    Result<> set_resizable(WindowId id, bool on) override;
    Result<> center(WindowId id) override;
    Result<> minimize(WindowId id) override;
    Result<> maximize(WindowId id) override;
    Result<> unmaximize(WindowId id) override;
    Result<bool> is_maximized(WindowId id) override;
    Result<bool> is_visible(WindowId id) override;
    Result<> start_dragging(WindowId id) override;
    Result<> eval_script(WindowId id, const std::string& script) override;

    // --- for tests; callable from any thread ---

    // The operation "<op>" (for example "show") on the window `label` answers `error` from now on.
    void fail_operation(const std::string& op, const std::string& label, const std::string& error);
    // A window that cannot be created: create_window answers `error` for this label.
    void fail_creation(const std::string& label, const std::string& error);
    std::vector<std::string> log() const;
    std::optional<HeadlessWindow> window(const std::string& label) const;
    // Waits until `predicate(log)` holds or `timeout` passes; answers whether it held.
    bool wait_for(std::function<bool(const std::vector<std::string>&)> predicate,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // The window manager's close button.
    void simulate_close_request(const std::string& label);
    void simulate_event(const std::string& label, WindowEvent event);
    // A page message from the window's page at `page_url`; the future holds the reply.
    std::future<std::string> simulate_page_message(const std::string& label, const std::string& page_url,
                                                   const std::string& body);
    AssetResponse request_asset(const std::string& path);

  private:
    Result<> record(WindowId id, const std::string& op, std::function<void(HeadlessWindow&)> change);
    std::optional<WindowId> id_of(const std::string& label) const;

    WindowSystemEvents* events_ = nullptr;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;
    bool quit_ = false;
    WindowId next_id_ = 1;
    std::map<WindowId, HeadlessWindow> windows_;
    std::vector<std::string> log_;
    std::map<std::string, std::string> failures_;  // "<op> <label>" -> error
    std::map<std::string, std::string> creation_failures_;
};

}  // namespace calyvex::framework
