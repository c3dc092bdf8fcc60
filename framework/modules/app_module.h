#pragma once

// The app module, and the module that stands for one this build does not offer.

#include <memory>
#include <string>

#include "framework/module.h"

namespace calyvex::framework::modules {

// The version of this framework, answered by "plugin:app|framework_version".
inline constexpr const char* FRAMEWORK_VERSION = "1.0.0";

// "app": name, version and identifier from the compiled-in identity, and the framework's version.
std::shared_ptr<Module> make_app_module();

// A module that this build does not offer although the table grants some of its commands
// (config::UNSUPPORTED_MODULES): every command answers "Command {} is not supported".
std::shared_ptr<Module> make_unsupported_module(std::string name);

}  // namespace calyvex::framework::modules
