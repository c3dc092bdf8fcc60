#pragma once

#include <string>

#include "framework/command.h"
#include "framework/result.h"

namespace calyvex::framework {

class AppHandle;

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
};

}  // namespace calyvex::framework
