#pragma once

// The framework's own script for the program's pages.

#include <string>

namespace calyvex::framework {

// The attribute that marks a page element as the window's drag region.
inline constexpr const char* DRAG_REGION_ATTRIBUTE = "data-calyvex-drag-region";

// The framework's own script for the top frame of our pages, run after the bridge script: external links opened
// in a new window (or with Ctrl or Shift) go to "plugin:opener|open_url"; window.alert and window.confirm become
// "plugin:dialog|message" and "plugin:dialog|confirm" (confirm answers a promise); a left press on the element
// that carries DRAG_REGION_ATTRIBUTE itself moves the window once the pointer moves, and a double click toggles
// maximised.
const std::string& framework_page_script();

}  // namespace calyvex::framework
