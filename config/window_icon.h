#pragma once

// The product icon that the windows show, as pixels compiled into the program.

#include <array>
#include <cstdint>

namespace calyvex::config {

inline constexpr int WINDOW_ICON_SIDE = 16;

// 16 by 16 pixels, 4 bytes a pixel (red, green, blue, alpha), rows from the top.
struct WindowIcon {
    int width = WINDOW_ICON_SIDE;
    int height = WINDOW_ICON_SIDE;
    std::array<std::uint8_t, WINDOW_ICON_SIDE * WINDOW_ICON_SIDE * 4> rgba{};
};

// The product icon at 16 by 16: a calendar page with a blue header and a white body.
WindowIcon product_window_icon();

}  // namespace calyvex::config
