#pragma once

// The path module: the pages' folders and path helpers.

#include <memory>

#include "framework/module.h"
#include "platform/folders.h"

namespace calyvex::framework::modules {

// "path": resolve_directory (a base-directory code, optionally a `path` joined below it) and the pure path helpers
// basename, dirname, extname, is_absolute, join, normalize and resolve. The folders come from `env`, read when the
// application is built.
std::shared_ptr<Module> make_path_module(platform::EnvLookup env = platform::process_env);

}  // namespace calyvex::framework::modules
