#pragma once

// Files dropped on a GTK web view from other programs.

#include <webkit2/webkit2.h>

#include <functional>

#include "framework/window_system/window_event.h"

namespace calyvex::framework {

// Files dragged onto the view from other programs reach `deliver` as DragOver, DragLeave and Drop events with their
// local paths, and never reach WebKit, so the view never navigates to a dropped file. Drags that start in the page
// itself stay WebKit's.
void attach_drop_handling(WebKitWebView* view, std::function<void(WindowEvent&)> deliver);

}  // namespace calyvex::framework
