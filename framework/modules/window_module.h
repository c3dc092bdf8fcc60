#pragma once

// The window module: the window commands of the pages.

#include <memory>

#include "framework/module.h"

namespace calyvex::framework::modules {

// "window": the commands that the frameless main window's page uses (size, minimum size, resizable, centre,
// maximised state, minimise, maximise, restore, the ordinary close request, moving by the title bar) and a few
// cheap ones (show, hide, focus, visibility). Each acts on the window named by `label`, else on the calling one,
// off the main thread: the operation is queued onto the main thread and waited for.
std::shared_ptr<Module> make_window_module();

}  // namespace calyvex::framework::modules
