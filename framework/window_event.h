#pragma once

#include <string>
#include <vector>

namespace calyvex::framework {

enum class WindowEventKind {
    CloseRequested,  // the user or the program asked the window to close; the hook may prevent it
    Destroyed,
    Resized,
    Moved,
    Focused,
    Blurred,
    DragOver,
    DragLeave,
    Drop,
};

// One event of one window, delivered to the window-event hook on the main thread.
struct WindowEvent {
    explicit WindowEvent(WindowEventKind event_kind) : kind(event_kind) {}

    WindowEventKind kind;
    int width = 0, height = 0;       // Resized, in logical pixels
    int x = 0, y = 0;                // Moved, DragOver and Drop positions
    std::vector<std::string> paths;  // DragOver and Drop

    // Only meaningful for CloseRequested: keeps the window open.
    void prevent_close() { close_prevented_ = true; }
    bool close_prevented() const { return close_prevented_; }

  private:
    bool close_prevented_ = false;
};

}  // namespace calyvex::framework
