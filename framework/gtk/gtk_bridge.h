#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "framework/window_system.h"

namespace calyvex::framework {

// Gives one web view the command bridge: the page script in its top frame on our origin, and the script message
// handler with reply whose messages reach `events` as page messages of window `id`. Call before the first load.
void attach_bridge(WebKitWebView* view, const std::string& window_label, WindowId id, WindowSystemEvents& events);

}  // namespace calyvex::framework
