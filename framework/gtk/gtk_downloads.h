#pragma once

// The downloads of the GTK web views.

#include <webkit2/webkit2.h>

#include <functional>

#include "framework/window_system/window_event.h"

namespace calyvex::framework {

// Saves every download of the context's web views in the user's Downloads folder under a safe name of its own that
// replaces no file (see download_target.h), and reports each download's end to `deliver`, with the view that
// started it, as DownloadFinished or DownloadFailed.
void attach_download_handling(WebKitWebContext* context,
                              std::function<void(WebKitWebView* view, WindowEvent& event)> deliver);

// Lets pages of the view write to the clipboard (the asynchronous clipboard API where this WebKit has it).
void allow_clipboard_writes(WebKitSettings* settings);

}  // namespace calyvex::framework
