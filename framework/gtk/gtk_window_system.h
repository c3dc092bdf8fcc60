#pragma once

// The window system of the program: GTK windows with WebKitGTK web views.

#include <memory>
#include <string>

#include "framework/window_system/window_system.h"

namespace calyvex::framework {

struct GtkWindowSystemOptions {
    // Lets WebKitWebDriver drive the program: automation allowed on the web context, the main web view handed to
    // the session, and every bridge message noted in automation-bridge-calls of the private temporary folder, for the
    // driving test to read. Off unless the program was started with --automation.
    bool automation = false;
    // Folder of the persistent website data (local storage) of our origin.
    std::string data_directory;
};

// The real window system: GTK 3 windows, each holding one WebKitGTK web view on the shared web context.
std::unique_ptr<WindowSystem> make_gtk_window_system(GtkWindowSystemOptions options);

}  // namespace calyvex::framework
