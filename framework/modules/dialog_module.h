#pragma once

// The dialog module: native open, save and message dialogs for the pages.

#include <memory>

#include "framework/module.h"
#include "framework/scope/fs_scope.h"
#include "framework/window_system/native_dialogs.h"

namespace calyvex::framework::modules {

// "dialog": open (files or folders; the answer is a path, a list of paths, or null when cancelled; each picked file,
// and each picked folder with its direct entries, is admitted to the fs scope through `picked`, as is each file
// dropped on a window), save (a path or null; admits nothing), message (null), ask and confirm (true for Yes/OK). The
// dialogs are `dialogs` when given, else the window system's native ones; the call waits for the user without holding
// the main thread.
std::shared_ptr<Module> make_dialog_module(std::shared_ptr<PickedPaths> picked,
                                           std::shared_ptr<NativeDialogs> dialogs = nullptr);

}  // namespace calyvex::framework::modules
