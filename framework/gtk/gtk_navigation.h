#pragma once

// The navigation policy applied to a GTK web view.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace calyvex::framework {

// Locks the web view to our origin: navigations of any frame elsewhere are refused (a clicked http, https or
// mailto link goes to `open_externally` instead), and new-window requests are refused, so no second web view is
// ever created.
void attach_navigation_lock(WebKitWebView* view, std::function<void(const std::string& uri)> open_externally);

}  // namespace calyvex::framework
