/*
 * The application core owns the window system, the window slots, the event listeners and the hooks
 * an AppBuilder gathers, and AppHandle and App are thin shared-pointer fronts onto it. build
 * copies in the hooks, adds the bridge event module when no module is named "event", installs the
 * bridge, runs each module's on_build and initialises the window system. run then records the main
 * thread and creates the configured windows. Work from other threads reaches the main loop through
 * post, which emit, exit and close requests all use. Page calls must pass route_call's access
 * check before a module or the dispatcher may answer them.
 */
#include "framework/app.h"

#include <algorithm>
#include <cstdio>

#include "framework/access/origin.h"
#include "framework/app_core.h"
#include "framework/bridge.h"
#include "framework/bridge/event_script.h"
#include "framework/bridge_event_module.h"
#include "framework/call_access.h"
#include "framework/runtime.h"
#include "framework/window_system/asset_server.h"
#include "framework/window_system/window_page_events.h"

namespace calyvex::framework {

AppCore::AppCore(config::AppContext ctx, std::unique_ptr<WindowSystem> window_system)
    : context(std::move(ctx)), window_system_(std::move(window_system)) {}

// Meaningful only after run has recorded the thread; before that, main_thread_ is a default id,
// which equals no running thread's id.
bool AppCore::on_main_thread() const {
    return std::this_thread::get_id() == main_thread_;
}

void AppCore::post(std::function<void()> task) {
    // A task that throws (a listener among them) is reported and the main loop goes on with the next one.
    window_system_->post([task = std::move(task)] { runtime::run_reporting_failure(task, "main-thread task failed"); });
}

int AppCore::run() {
    // Recorded before the loop starts, so that on_main_thread answers correctly for every task the
    // window system runs.
    main_thread_ = std::this_thread::get_id();
    running_ = true;
    // The start callback creates the windows once the loop runs. run returns after quit, which
    // exit, a failed start-up or the last window's destruction asks for.
    window_system_->run([this] { create_configured_windows(); });
    running_ = false;
    return exit_code_;
}

// exit_code_ is written inside the posted task on the main thread, and run reads it on that same
// thread after the loop ends.
void AppCore::exit(int exit_code) {
    post([this, exit_code] {
        exit_code_ = exit_code;
        window_system_->quit();
    });
}

void AppCore::create_configured_windows() {
    // Windows whose create flag is unset are skipped. On the first failure the error goes to
    // standard error, the exit code becomes 1 and the loop is asked to quit; windows created
    // before it stay in the list and setup never runs.
    for (const config::WindowSpec& spec : context.config.windows) {
        if (!spec.create)
            continue;
        Result<WindowId> id = window_system_->create_window(spec);
        if (!id) {
            std::fprintf(stderr, "error while running the application: failed to create window \"%s\": %s\n",
                         spec.label.c_str(), id.error().c_str());
            exit_code_ = 1;
            window_system_->quit();
            return;
        }
        // Each slot is shared between the list and any WindowHandle made from it, so a handle can
        // outlive the slot's place in the list; alive tells the two states apart.
        auto slot = std::make_shared<WindowSlot>();
        slot->id = *id;
        slot->label = spec.label;
        std::lock_guard lock(mutex_);
        windows_.push_back(slot);
    }
    if (setup) {
        // setup runs only after every configured window exists, so get_window finds them all;
        // shared_from_this needs the core to be owned by a shared_ptr, as build makes it.
        AppHandle handle(shared_from_this());
        if (Result<> r = setup(handle); !r) {
            std::fprintf(stderr, "error while running the application: set-up failed: %s\n", r.error().c_str());
            exit_code_ = 1;
            window_system_->quit();
        }
    }
}

// Answers only live windows, whereas slot_of below may return a slot that is no longer alive, so
// its callers check alive themselves.
std::shared_ptr<WindowSlot> AppCore::find(const std::string& label) const {
    std::lock_guard lock(mutex_);
    for (const auto& slot : windows_)
        if (slot->label == label && slot->alive)
            return slot;
    return nullptr;
}

std::shared_ptr<WindowSlot> AppCore::slot_of(WindowId id) const {
    std::lock_guard lock(mutex_);
    for (const auto& slot : windows_)
        if (slot->id == id)
            return slot;
    return nullptr;
}

std::vector<std::shared_ptr<WindowSlot>> AppCore::open_windows() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<WindowSlot>> open;
    for (const auto& slot : windows_)
        if (slot->alive)
            open.push_back(slot);
    return open;
}

void AppCore::request_close(const std::shared_ptr<WindowSlot>& slot) {
    // Always queued, also on the main thread, so that operations made right after a close act before it.
    post([self = shared_from_this(), slot] {
        // The window may have been destroyed between the request and this task, so alive is
        // checked again here.
        if (!slot->alive)
            return;
        // The hook gets the event by reference and may mark it prevented; the handle it gets holds
        // the core alive for the call.
        WindowEvent event{WindowEventKind::CloseRequested};
        if (self->window_event_hook) {
            WindowHandle handle(self, slot);
            self->window_event_hook(handle, event);
        }
        if (!event.close_prevented())
            self->destroy_window(slot);
    });
}

void AppCore::destroy_window(const std::shared_ptr<WindowSlot>& slot) {
    // exchange lets only the first caller go on, so the window is destroyed and the Destroyed hook
    // runs once; the window system's result is ignored.
    if (!slot->alive.exchange(false))
        return;
    (void)window_system_->destroy(slot->id);
    WindowEvent event{WindowEventKind::Destroyed};
    if (window_event_hook) {
        WindowHandle handle(shared_from_this(), slot);
        window_event_hook(handle, event);
    }
    std::vector<std::shared_ptr<WindowSlot>> remaining;
    {
        std::lock_guard lock(mutex_);
        // The slot is removed and the rest copied under the lock; if nothing remains, quitting the
        // loop makes run return.
        std::erase_if(windows_, [&](const auto& s) { return s == slot; });
        remaining = windows_;
    }
    if (remaining.empty())
        window_system_->quit();
}

// Events for unknown or dead windows are dropped. A close request becomes a queued request_close,
// so it never reaches the modules or the page from here.
void AppCore::window_event(WindowId id, WindowEvent& event) {
    std::shared_ptr<WindowSlot> slot = slot_of(id);
    if (!slot || !slot->alive)
        return;
    if (event.kind == WindowEventKind::CloseRequested) {
        request_close(slot);
        return;
    }
    if (window_event_hook) {
        WindowHandle handle(shared_from_this(), slot);
        window_event_hook(handle, event);
    }
    // Modules see the event after the hook, which may have changed it, since both get the same
    // reference.
    for (const auto& module : modules)
        module->on_window_event(event);
    // The window's own page hears of its new size and of files dragged onto it.
    if (auto page_event = page_event_of(event))
        emit(&slot->label, page_event->name, page_event->payload);
}

AssetResponse AppCore::serve_asset(const std::string& path) {
    return asset_handler(path);
}

void AppCore::page_message(WindowId id, const std::string& page_url, const std::string& body,
                           std::function<void(std::string)> reply) {
    std::shared_ptr<WindowSlot> slot = slot_of(id);
    // A message from a dead window, or one that arrives with no handler set, is dropped and its
    // reply is never called.
    if (!slot || !slot->alive || !page_message_handler)
        return;
    page_message_handler(AppHandle(shared_from_this()), WindowHandle(shared_from_this(), slot), page_url, body,
                         std::move(reply));
}

void AppCore::emit(const std::string* only_label, const std::string& event, const Json& payload) {
    // A null label sends to every open window; otherwise only windows with exactly this label get
    // it, chosen when the task runs rather than now.
    std::string label = only_label ? *only_label : std::string();
    bool to_one = only_label != nullptr;
    // The page script is written here, on the emitting thread, and the payload is copied only for native listeners:
    // a batch of thousands of items is neither copied nor serialised again on the main thread.
    std::string script = event_delivery_script(event, payload);
    std::vector<std::function<void(const Json&)>> listeners;
    {
        std::lock_guard lock(mutex_);
        // Listeners are copied under the lock, so a listen call made during delivery neither races
        // with this event nor receives it.
        if (auto it = listeners_.find(event); it != listeners_.end())
            listeners = it->second;
    }
    // With no listeners, the payload is not copied at all.
    Json for_listeners = listeners.empty() ? Json() : payload;
    // Through the main-thread queue, so that an event emitted before an answer reaches the page first.
    post([self = shared_from_this(), label, to_one, script = std::move(script), listeners = std::move(listeners),
          for_listeners = std::move(for_listeners)] {
        // Open windows are read when the task runs, so a window closed in the meantime gets
        // nothing; script errors are ignored.
        for (const auto& slot : self->open_windows()) {
            if (to_one && slot->label != label)
                continue;
            (void)self->window_system_->eval_script(slot->id, script);
        }
        // One listener that throws neither keeps the event from the others nor ends the loop.
        for (const auto& listener : listeners)
            runtime::run_reporting_failure([&] { listener(for_listeners); }, "event listener failed");
    });
}

// Listeners are appended, and emit calls them in that order.
void AppCore::listen(const std::string& event, std::function<void(const Json&)> listener) {
    std::lock_guard lock(mutex_);
    listeners_[event].push_back(std::move(listener));
}

void AppCore::route_call(CommandCall call, const std::string& page_url) {
    // With no custom check set, decide_call_access is called with a null first argument; whichever
    // check refuses, its error text becomes the rejection.
    Result<> allowed = access_check ? access_check(call, page_url) : decide_call_access(nullptr, call, page_url);
    if (!allowed) {
        call.responder.reject(allowed.error());
        return;
    }
    if (call.name.starts_with(PLUGIN_PREFIX)) {
        // "plugin:window|set_size" gives module "window" and command "set_size". The first module
        // with that name whose handle returns true answers, and later modules are not asked.
        std::string rest = call.name.substr(PLUGIN_PREFIX.size());
        std::size_t bar = rest.find('|');
        if (bar != std::string::npos) {
            std::string module_name = rest.substr(0, bar);
            std::string command = rest.substr(bar + 1);
            for (const auto& module : modules)
                if (module->name() == module_name && module->handle(command, call))
                    return;
        }
    } else if (dispatcher && dispatcher(call)) {
        return;
    }
    // A plugin name without '|', a name no module handles, or an own name that the dispatcher is
    // missing for or declines all end in this rejection.
    call.responder.reject("Command " + call.name + " not found");
}

AppHandle::AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

const config::AppContext& AppHandle::context() const {
    return core_->context;
}

std::optional<WindowHandle> AppHandle::get_window(const std::string& label) const {
    if (auto slot = core_->find(label))
        return WindowHandle(core_, slot);
    return std::nullopt;
}

std::vector<WindowHandle> AppHandle::windows() const {
    std::vector<WindowHandle> handles;
    for (auto& slot : core_->open_windows())
        handles.emplace_back(core_, slot);
    return handles;
}

void AppHandle::emit(const std::string& event, const Json& payload) const {
    core_->emit(nullptr, event, payload);
}

void AppHandle::emit_to(const std::string& label, const std::string& event, const Json& payload) const {
    core_->emit(&label, event, payload);
}

void AppHandle::listen(const std::string& event, std::function<void(const Json&)> listener) const {
    core_->listen(event, std::move(listener));
}

void AppHandle::run_on_main_thread(std::function<void()> task) const {
    core_->post(std::move(task));
}
bool AppHandle::on_main_thread() const {
    return core_->on_main_thread();
}
void AppHandle::exit(int exit_code) const {
    core_->exit(exit_code);
}
void AppHandle::route_call(CommandCall call) const {
    core_->route_call(std::move(call), own_page_url(""));
}

Result<> AppHandle::open_with_default_handler(const std::string& url) const {
    // A launcher set on the builder takes precedence over the window system's own, whose default
    // implementation fails.
    if (core_->url_launcher)
        return core_->url_launcher(url);
    return core_->window_system().open_with_default_handler(url);
}

Result<> WindowSystem::open_with_default_handler(const std::string&) {
    return fail("no default handler for URLs in this window system");
}

AppBuilder& AppBuilder::add_module(std::shared_ptr<Module> module) {
    modules_.push_back(std::move(module));
    return *this;
}
AppBuilder& AppBuilder::setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
}
AppBuilder& AppBuilder::invoke_handler(CommandDispatcher dispatcher) {
    dispatcher_ = std::move(dispatcher);
    return *this;
}
AppBuilder& AppBuilder::on_window_event(WindowEventHook hook) {
    window_event_ = std::move(hook);
    return *this;
}
AppBuilder& AppBuilder::access_check(AccessCheck check) {
    access_check_ = std::move(check);
    return *this;
}
AppBuilder& AppBuilder::url_launcher(UrlLauncher launcher) {
    url_launcher_ = std::move(launcher);
    return *this;
}

// The hooks and modules are copied out of the builder, so the builder keeps them.
Result<App> AppBuilder::build(config::AppContext context, std::unique_ptr<WindowSystem> window_system) {
    auto core = std::make_shared<AppCore>(std::move(context), std::move(window_system));
    core->modules = modules_;
    core->setup = setup_;
    core->dispatcher = dispatcher_;
    core->window_event_hook = window_event_;
    core->access_check = access_check_;
    // The table lives in the core's own context, so the handler never outlives it.
    const config::AssetTable* assets = &core->context.assets;
    core->asset_handler = [assets](const std::string& path) { return serve_asset_request(*assets, path); };
    core->url_launcher = url_launcher_;
    // The built-in event module is added only when no given module is named "event", so a module
    // of that name replaces it.
    bool has_event_module = std::ranges::any_of(core->modules, [](const auto& m) { return m->name() == "event"; });
    if (!has_event_module)
        core->modules.push_back(make_bridge_event_module());
    // The bridge is installed once the module list is final. Modules then build in list order, and
    // the first failure returns with that module's name in front of its error, before the window
    // system is touched.
    install_bridge(*core);
    AppHandle handle(core);
    for (const auto& module : core->modules) {
        if (Result<> r = module->on_build(handle); !r)
            return fail(module->name() + ": " + r.error());
    }
    // The window system is initialised last, after every module has built, and its error text is
    // returned unchanged.
    if (Result<> r = core->window_system().init(core->context, *core); !r)
        return fail(r.error());
    return App(core);
}

App::App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}
// Blocks the calling thread, which becomes the main thread, until the loop quits.
int App::run() {
    return core_->run();
}
AppHandle App::handle() const {
    return AppHandle(core_);
}

}  // namespace calyvex::framework
