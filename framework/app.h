#pragma once

// The application: its builder, the handle that reaches it from any thread, and its run.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/app_context.h"
#include "framework/command.h"
#include "framework/module.h"
#include "framework/result.h"
#include "framework/window.h"
#include "framework/window_system/window_event.h"
#include "framework/window_system/window_system.h"

namespace calyvex::framework {

class AppCore;

// A handle to the running application, safe to copy and to keep on any thread.
class AppHandle {
  public:
    explicit AppHandle(std::shared_ptr<AppCore> core);

    const config::AppContext& context() const;
    // The open window with this label, or nothing.
    std::optional<WindowHandle> get_window(const std::string& label) const;
    // Every open window, in creation order.
    std::vector<WindowHandle> windows() const;

    // Sends an event to every window's page, and to the native listeners.
    void emit(const std::string& event, const Json& payload) const;
    // Sends an event to the page of the window with this label only, and to the native listeners.
    void emit_to(const std::string& label, const std::string& event, const Json& payload) const;
    // A native listener, called on the main thread for every event emitted afterwards (tests and modules).
    void listen(const std::string& event, std::function<void(const Json& payload)> listener) const;

    // Queues `task` onto the main thread (first in, first out).
    void run_on_main_thread(std::function<void()> task) const;
    bool on_main_thread() const;
    // Ends the event loop; `run` then returns `exit_code`.
    void exit(int exit_code) const;

    // Routes one call as if from the program's own page: "plugin:" names to their module, every other name to the
    // command dispatcher, once the access check admits it; a name that nobody handles is rejected with
    // "Command {} not found".
    void route_call(CommandCall call) const;

    // Hands `url` unchanged to the default handler (see UrlLauncher); callable from any thread.
    Result<> open_with_default_handler(const std::string& url) const;

    std::shared_ptr<AppCore> core() const { return core_; }

  private:
    std::shared_ptr<AppCore> core_;
};

using SetupHook = std::function<Result<>(AppHandle& app)>;
// Answers the call and returns true, or returns false without answering when the name is not its own.
using CommandDispatcher = std::function<bool(CommandCall& call)>;
using WindowEventHook = std::function<void(WindowHandle& window, WindowEvent& event)>;
// Decides every call before it is routed, its page's origin included; an error text refuses it. Without one the
// origin alone decides (see decide_call_access).
using AccessCheck = std::function<Result<>(const CommandCall& call, const std::string& page_url)>;
// Opens a URL with the system's default handler; the window system's own unless a test gives another.
using UrlLauncher = std::function<Result<>(const std::string& url)>;

class App;

// Assembles an application: modules in order, then the hooks.
class AppBuilder {
  public:
    AppBuilder& add_module(std::shared_ptr<Module> module);
    AppBuilder& setup(SetupHook hook);
    AppBuilder& invoke_handler(CommandDispatcher dispatcher);
    AppBuilder& on_window_event(WindowEventHook hook);
    AppBuilder& access_check(AccessCheck check);
    AppBuilder& url_launcher(UrlLauncher launcher);

    // Builds the application on `window_system`: the modules' build steps run here, in order, before the window system
    // is prepared, so that a module may end the process before anything needs a display (a second start does).
    Result<App> build(config::AppContext context, std::unique_ptr<WindowSystem> window_system);

  private:
    std::vector<std::shared_ptr<Module>> modules_;
    SetupHook setup_;
    CommandDispatcher dispatcher_;
    WindowEventHook window_event_;
    AccessCheck access_check_;
    UrlLauncher url_launcher_;
};

class App {
  public:
    explicit App(std::shared_ptr<AppCore> core);
    // Runs the event loop on this thread: creates the configured windows in order, calls the set-up hook, then
    // serves events until the loop ends. Returns the exit status.
    int run();
    AppHandle handle() const;

  private:
    std::shared_ptr<AppCore> core_;
};

}  // namespace calyvex::framework
