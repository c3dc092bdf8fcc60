#pragma once

// The framework's page script in a GTK web view.

#include <webkit2/webkit2.h>

namespace calyvex::framework {

// Adds the framework's page script (link interception, alert and confirm, the drag region) to the top frame of our
// pages in this web view, after the bridge script. Call before the first load.
void attach_page_scripts(WebKitWebView* view);

}  // namespace calyvex::framework
