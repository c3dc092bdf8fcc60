#pragma once

// The fs module: the file-system commands of the pages, inside the fs scope.

#include <memory>

#include "framework/module.h"
#include "framework/scope/fs_scope.h"
#include "platform/folders.h"

namespace calyvex::framework::modules {

// "fs": exists, mkdir (with `recursive`), stat, lstat and read_dir on paths that the fs scope admits ("forbidden
// path: {}" otherwise), run off the main thread. No command writes, removes, renames or truncates a file: every other
// granted command answers "Command {} is not supported". The scope is read from the application's access table and
// the user's folders (from `env`) when the application is built; `picked` holds what the open dialog admitted.
std::shared_ptr<Module> make_fs_module(std::shared_ptr<const PickedPaths> picked,
                                       platform::EnvLookup env = platform::process_env);

}  // namespace calyvex::framework::modules
