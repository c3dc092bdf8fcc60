/*
 * Implements a window system without a screen for tests. Windows are records in a map keyed by
 * increasing ids, and each operation appends "<op> <label>" to a log. The event loop is a task
 * queue drained by whichever thread calls run. One mutex guards the queue, quit flag, windows, log
 * and failure tables, and every change notifies one condition variable so run and wait_for wake.
 * The simulate_* calls post tasks that look the window up on the loop thread and call the
 * WindowSystemEvents object stored by init, so init must come first.
 */
#include "framework/window_system/headless_window_system.h"

namespace calyvex::framework {

Result<> HeadlessWindowSystem::init(const config::AppContext&, WindowSystemEvents& events) {
    events_ = &events;
    return {};
}

// on_ready runs before locking, so it may post. The lock is dropped while each task runs so tasks
// can call post, record and the other locked members. quit is tested before the queue, so tasks
// still queued after quit are dropped.
void HeadlessWindowSystem::run(std::function<void()> on_ready) {
    on_ready();
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [&] { return quit_ || !queue_.empty(); });
        if (quit_)
            break;
        auto task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
}

// Logged as well, so a test can wait for the quit through wait_for.
void HeadlessWindowSystem::quit() {
    std::lock_guard lock(mutex_);
    quit_ = true;
    log_.push_back("quit");
    changed_.notify_all();
}

void HeadlessWindowSystem::post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
    changed_.notify_all();
}

// A label registered with fail_creation fails before an id is taken. Focus is granted only to a
// visible window, matching set_focus, and a new window starts unmaximized with zero minimum size.
Result<WindowId> HeadlessWindowSystem::create_window(const config::WindowSpec& spec) {
    std::lock_guard lock(mutex_);
    if (auto it = creation_failures_.find(spec.label); it != creation_failures_.end())
        return fail(it->second);
    HeadlessWindow w;
    w.spec = spec;
    w.visible = spec.visible;
    w.focused = spec.visible && spec.focus;
    w.decorations = spec.decorations;
    w.shadow = spec.shadow;
    w.resizable = spec.resizable;
    w.width = spec.width;
    w.height = spec.height;
    // Ids start at 1 and are never reused, so a window recreated under the same label gets a new
    // id.
    WindowId id = next_id_++;
    windows_[id] = w;
    log_.push_back("create " + spec.label + (spec.visible ? " visible" : " hidden"));
    changed_.notify_all();
    return id;
}

// Common path for every per-window operation. An unknown or destroyed id fails without a log
// entry. An injected failure is logged with " failed" and leaves the record untouched. Otherwise
// the change is applied and logged. The change runs under the mutex, so it must not call back into
// this object.
Result<> HeadlessWindowSystem::record(WindowId id, const std::string& op, std::function<void(HeadlessWindow&)> change) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(id);
    if (it == windows_.end() || it->second.destroyed)
        return fail("no such window");
    std::string entry = op + " " + it->second.spec.label;
    // Keyed by the same text as the log entry, e.g. fail_operation("show", "main", ...) makes
    // "show main" fail.
    if (auto failure = failures_.find(entry); failure != failures_.end()) {
        log_.push_back(entry + " failed");
        changed_.notify_all();
        return fail(failure->second);
    }
    change(it->second);
    log_.push_back(entry);
    changed_.notify_all();
    return {};
}

Result<> HeadlessWindowSystem::destroy(WindowId id) {
    // The record stays in the map marked destroyed, so window(label) still returns it while id_of
    // and record skip it.
    return record(id, "destroy", [](HeadlessWindow& w) {
        w.destroyed = true;
        w.visible = false;
    });
}
Result<> HeadlessWindowSystem::show(WindowId id) {
    return record(id, "show", [](HeadlessWindow& w) { w.visible = true; });
}
Result<> HeadlessWindowSystem::hide(WindowId id) {
    return record(id, "hide", [](HeadlessWindow& w) { w.visible = false; });
}
Result<> HeadlessWindowSystem::set_focus(WindowId id) {
    // Like a real window manager: focus does not show a hidden window.
    return record(id, "focus", [](HeadlessWindow& w) { w.focused = w.visible; });
}
Result<> HeadlessWindowSystem::set_decorations(WindowId id, bool on) {
    return record(id, on ? "decorations-on" : "decorations-off", [on](HeadlessWindow& w) { w.decorations = on; });
}
Result<> HeadlessWindowSystem::set_shadow(WindowId id, bool on) {
    return record(id, on ? "shadow-on" : "shadow-off", [on](HeadlessWindow& w) { w.shadow = on; });
}
Result<> HeadlessWindowSystem::set_size(WindowId id, double width, double height) {
    return record(id, "set-size", [=](HeadlessWindow& w) {
        // The size is raised to the current minimum; with minimum 400x300, set_size(200, 500)
        // stores 400x500.
        w.width = std::max(width, w.min_width);
        w.height = std::max(height, w.min_height);
    });
}
Result<> HeadlessWindowSystem::set_min_size(WindowId id, double width, double height) {
    return record(id, "set-min-size", [=](HeadlessWindow& w) {
        // Only the limits change; an existing size below the new minimum is left as it is.
        w.min_width = width;
        w.min_height = height;
    });
}
Result<> HeadlessWindowSystem::set_resizable(WindowId id, bool on) {
    return record(id, "set-resizable", [on](HeadlessWindow& w) { w.resizable = on; });
}
Result<> HeadlessWindowSystem::center(WindowId id) {
    return record(id, "center", [](HeadlessWindow&) {});
}
Result<> HeadlessWindowSystem::minimize(WindowId id) {
    return record(id, "minimize", [](HeadlessWindow& w) { w.minimized = true; });
}
Result<> HeadlessWindowSystem::maximize(WindowId id) {
    return record(id, "maximize", [](HeadlessWindow& w) { w.maximized = true; });
}
Result<> HeadlessWindowSystem::unmaximize(WindowId id) {
    return record(id, "unmaximize", [](HeadlessWindow& w) { w.maximized = false; });
}
Result<bool> HeadlessWindowSystem::is_maximized(WindowId id) {
    bool maximized = false;
    // Queries go through record too, so they are logged as "is-maximized <label>" and can be
    // failed with fail_operation; the flag is read under the lock.
    if (auto r = record(id, "is-maximized", [&](HeadlessWindow& w) { maximized = w.maximized; }); !r)
        return fail(r.error());
    return maximized;
}
Result<bool> HeadlessWindowSystem::is_visible(WindowId id) {
    bool visible = false;
    if (auto r = record(id, "is-visible", [&](HeadlessWindow& w) { visible = w.visible; }); !r)
        return fail(r.error());
    return visible;
}
Result<> HeadlessWindowSystem::start_dragging(WindowId id) {
    return record(id, "start-dragging", [](HeadlessWindow&) {});
}
// Scripts are kept in the window's record rather than the log, and fail_operation has no effect
// here; the notify still wakes wait_for callers.
Result<> HeadlessWindowSystem::eval_script(WindowId id, const std::string& script) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(id);
    if (it == windows_.end() || it->second.destroyed)
        return fail("no such window");
    it->second.scripts.push_back(script);
    changed_.notify_all();
    return {};
}

void HeadlessWindowSystem::fail_operation(const std::string& op, const std::string& label, const std::string& error) {
    std::lock_guard lock(mutex_);
    failures_[op + " " + label] = error;
}

void HeadlessWindowSystem::fail_creation(const std::string& label, const std::string& error) {
    std::lock_guard lock(mutex_);
    creation_failures_[label] = error;
}

// Returns a copy, so the caller reads it without holding the lock.
std::vector<std::string> HeadlessWindowSystem::log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

// windows_ is ordered by id, so walking it backwards meets the highest id first.
std::optional<HeadlessWindow> HeadlessWindowSystem::window(const std::string& label) const {
    std::lock_guard lock(mutex_);
    // The newest window of that label, destroyed or not.
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
        if (it->second.spec.label == label)
            return it->second;
    return std::nullopt;
}

// The predicate runs with the mutex held, on the waiting thread, after each notified change; it
// must not call back into this object.
bool HeadlessWindowSystem::wait_for(std::function<bool(const std::vector<std::string>&)> predicate,
                                    std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return predicate(log_); });
}

// Takes no lock itself; callers hold mutex_. The first live window with that label in id order
// wins.
std::optional<WindowId> HeadlessWindowSystem::id_of(const std::string& label) const {
    for (const auto& [id, w] : windows_)
        if (w.spec.label == label && !w.destroyed)
            return id;
    return std::nullopt;
}

void HeadlessWindowSystem::simulate_close_request(const std::string& label) {
    simulate_event(label, WindowEvent{WindowEventKind::CloseRequested});
}

// The window is looked up only when the task runs on the loop thread, so a window destroyed in
// between gets no event. The lock is released before window_event so the handler can call back in.
// `mutable` lets the copied event be passed as a modifiable object.
void HeadlessWindowSystem::simulate_event(const std::string& label, WindowEvent event) {
    post([this, label, event]() mutable {
        std::optional<WindowId> id;
        {
            std::lock_guard lock(mutex_);
            id = id_of(label);
        }
        if (id)
            events_->window_event(*id, event);
    });
}

// The promise is shared because both the posted task and the reply callback set it; an unknown
// label answers an empty string, otherwise the reply arrives when the application calls back.
std::future<std::string> HeadlessWindowSystem::simulate_page_message(const std::string& label,
                                                                     const std::string& page_url,
                                                                     const std::string& body) {
    auto promise = std::make_shared<std::promise<std::string>>();
    auto future = promise->get_future();
    post([this, label, page_url, body, promise] {
        std::optional<WindowId> id;
        {
            std::lock_guard lock(mutex_);
            id = id_of(label);
        }
        if (!id) {
            promise->set_value("");
            return;
        }
        events_->page_message(*id, page_url, body, [promise](std::string reply) { promise->set_value(reply); });
    });
    return future;
}

// Runs on the caller's thread rather than through the queue, so it answers even while run is not
// draining tasks.
AssetResponse HeadlessWindowSystem::request_asset(const std::string& path) {
    return events_->serve_asset(path);
}

}  // namespace calyvex::framework
