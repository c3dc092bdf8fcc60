#pragma once

#include <string>

namespace calyvex::e2e {

// What a window manager sends when the user clicks a window's close button: WM_DELETE_WINDOW, here to every visible
// window with this exact title. Answers how many windows it reached.
int send_window_manager_close(const std::string& title);

}  // namespace calyvex::e2e
