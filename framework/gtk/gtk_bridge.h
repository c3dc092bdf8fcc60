#pragma once

// The page bridge in a GTK web view.

#include <webkit2/webkit2.h>

#include <string>

#include "framework/window_system/window_system.h"

namespace calyvex::framework {

// Gives one web view the command bridge: the page script in its top frame on our origin, and the script message
// handler with reply whose messages reach `events` as page messages of window `id`. Call before the first load.
// With a `record` file, each message is first noted there as one line: "own" (it carried the page script's token) or
// "foreign", and the command it names as a JSON string, never its arguments (they may hold passwords).
void attach_bridge(WebKitWebView* view, const std::string& window_label, WindowId id, WindowSystemEvents& events,
                   const std::string& record = {});

}  // namespace calyvex::framework
