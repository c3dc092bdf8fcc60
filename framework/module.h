#pragma once

// A framework module: what it may do while the application is built and the page calls it answers.

#include <string>

#include "framework/command.h"
#include "framework/result.h"

namespace calyvex::framework {

class AppHandle;
struct WindowEvent;

// A framework module (single instance, opener, dialog, fs, deep link, ...). Modules are added in order; each may
// act while the application is built and answers the page calls named "plugin:<name>|<command>".
class Module {
  public:
    virtual ~Module() = default;

    virtual std::string name() const = 0;
    // Runs while the application is built, before the event loop and before any window. An error fails the build.
    virtual Result<> on_build(AppHandle& app);
    // Answers "plugin:<name>|<command>" for a call that the access table has already admitted; returns false when
    // the module has no such command.
    virtual bool handle(const std::string& command, CommandCall& call);
    // Hears of each event of a window (a drop, a resize) on the main thread, before the window's page does.
    virtual void on_window_event(const WindowEvent& event);
};

}  // namespace calyvex::framework
