#pragma once

// The modules the shell adds to the framework, in the order the application needs them.

#include <memory>
#include <vector>

#include "framework/module.h"

namespace calyvex::app {

// The five framework modules in the order the application adds them (single instance, opener, dialog, fs, deep
// link), followed by the framework's core modules (window, event, path, app and the ones this build does not offer).
// `single_instance` switches the second-start hand-over on; only the program itself does.
std::vector<std::shared_ptr<framework::Module>> shell_modules(bool single_instance = false);

}  // namespace calyvex::app
