/*
 * Plays a window manager's close button. It opens the default X display, lists the visible windows
 * with the exact title through xdotool, and sends each one a WM_PROTOCOLS client message carrying
 * WM_DELETE_WINDOW. The count it answers is how many sends XSendEvent accepted.
 */
#include "tests/e2e/window_manager_close.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace calyvex::e2e {

int send_window_manager_close(const std::string& title) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    // The title goes inside single quotes between ^ and $, so xdotool matches it as a whole-name
    // pattern.
    std::string command = "xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null";
    FILE* ids = popen(command.c_str(), "r");
    int reached = 0;
    char line[64];
    while (ids && fgets(line, sizeof line, ids)) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = std::strtoul(line, nullptr, 10);
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(delete_window);
        // The second data word is the timestamp, and CurrentTime means no specific time.
        event.xclient.data.l[1] = CurrentTime;
        if (XSendEvent(display, event.xclient.window, False, NoEventMask, &event))
            ++reached;
    }
    if (ids)
        pclose(ids);
    XFlush(display);
    XCloseDisplay(display);
    return reached;
}

}  // namespace calyvex::e2e
