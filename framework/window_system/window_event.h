#pragma once

// The events of a window.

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
    DownloadFinished,  // a download that the page started was saved: name (as the page gave it), path
    DownloadFailed,    // a download that the page started could not be saved: name, error
};

// One event of one window, delivered to the window-event hook on the main thread.
struct WindowEvent {
    explicit WindowEvent(WindowEventKind event_kind) : kind(event_kind) {}

    WindowEventKind kind;
    int width = 0, height = 0;       // Resized, in logical pixels
    int x = 0, y = 0;                // Moved, DragOver and Drop positions
    std::vector<std::string> paths;  // DragOver and Drop
    std::string name;                // DownloadFinished and DownloadFailed: the name the page suggested
    std::string path;                // DownloadFinished: where the file was saved
    std::string error;               // DownloadFailed: why it was not

    // Only meaningful for CloseRequested: keeps the window open.
    void prevent_close() { close_prevented_ = true; }
    bool close_prevented() const { return close_prevented_; }

  private:
    bool close_prevented_ = false;
};

}  // namespace calyvex::framework
