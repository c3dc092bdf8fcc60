#pragma once

// The bridge's script in the page.

#include <string>

namespace calyvex::framework {

// The name of the script message handler that the page script posts to.
inline constexpr const char* BRIDGE_HANDLER_NAME = "calyvexBridge";

// The page script that exposes window.__CALYVEX_BRIDGE__ (invoke, listen, unlisten, label, __event) in one window's
// page. Every message it posts starts with `token` and a line feed, so that the native side can tell our top frame
// from any other frame that reaches the same handler.
std::string bridge_page_script(const std::string& window_label, const std::string& token);

}  // namespace calyvex::framework
