#pragma once

#include <string>
#include <vector>

// What the end-to-end tests ask of the X display through Debian's xdotool.
namespace calyvex::e2e {

// The title of both of the program's windows.
inline constexpr const char* PRODUCT_TITLE = "NorvaneSoft Calyvex";

// Runs xdotool with `arguments` and answers what it printed (nothing when it could not run).
std::string xdotool(const std::string& arguments);

// The ids of the visible windows titled exactly `title`, in xdotool's order.
std::vector<std::string> visible_windows_titled(const std::string& title);

// Where a window stands on the screen and how large it is; -1 for what could not be read.
struct WindowGeometry {
    int x = -1, y = -1;
    int width = -1, height = -1;
};
WindowGeometry window_geometry(const std::string& window_id);

}  // namespace calyvex::e2e
