/*
 * Turns a 16 by 16 drawing, one letter per pixel, into the RGBA bytes of the window icon, mapping
 * each letter to a colour through colour_of.
 */
#include "config/window_icon.h"

#include <string_view>

namespace calyvex::config {
namespace {

// Our own artwork, one letter a pixel: '.' clear, 'b' blue header, 'w' white page, 'g' grey grid, 'r' red mark,
// 'k' dark outline.
constexpr std::string_view ICON_ROWS[WINDOW_ICON_SIDE] = {
    "....k......k....",  //
    "..kkbkkkkkkbkk..",  //
    ".kbbbbbbbbbbbbk.",  //
    ".kbbbbbbbbbbbbk.",  //
    ".kbbbbbbbbbbbbk.",  //
    ".kwwwwwwwwwwwwk.",  //
    ".kwgwwgwwgwwgwk.",  //
    ".kwwwwwwwwwwwwk.",  //
    ".kwgwwgwwrrwgwk.",  //
    ".kwwwwwwwrrwwwk.",  //
    ".kwgwwgwwgwwgwk.",  //
    ".kwwwwwwwwwwwwk.",  //
    ".kwgwwgwwgwwgwk.",  //
    ".kwwwwwwwwwwwwk.",  //
    "..kkkkkkkkkkkk..",  //
    "................",  //
};

struct Rgba {
    std::uint8_t r, g, b, a;
};

// Any letter not listed, '.' included, gives fully transparent black.
constexpr Rgba colour_of(char letter) {
    switch (letter) {
        case 'b':
            return {37, 99, 235, 255};
        case 'w':
            return {255, 255, 255, 255};
        case 'g':
            return {148, 163, 184, 255};
        case 'r':
            return {220, 38, 38, 255};
        case 'k':
            return {30, 41, 59, 255};
        default:
            return {0, 0, 0, 0};
    }
}

}  // namespace

WindowIcon product_window_icon() {
    WindowIcon icon;
    std::size_t at = 0;
    // Walks the rows top to bottom and the letters left to right, so pixel (x, y) starts at byte
    // (y * 16 + x) * 4. The red mark at row 8, column 9 starts at byte 548. Every row has 16
    // letters, so `at` ends at 1024, the array size.
    for (std::string_view row : ICON_ROWS) {
        for (char letter : row) {
            Rgba c = colour_of(letter);
            icon.rgba[at++] = c.r;
            icon.rgba[at++] = c.g;
            icon.rgba[at++] = c.b;
            icon.rgba[at++] = c.a;
        }
    }
    return icon;
}

}  // namespace calyvex::config
