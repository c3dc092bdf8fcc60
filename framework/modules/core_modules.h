#pragma once

// The framework's own modules, as the application adds them.

#include <memory>
#include <vector>

#include "framework/module.h"

namespace calyvex::framework::modules {

// The framework's own modules, which the application adds after its five plugins: window, event, path, app, and
// the granted modules that this build does not offer (config::UNSUPPORTED_MODULES).
std::vector<std::shared_ptr<Module>> core_modules();

}  // namespace calyvex::framework::modules
