#pragma once

#include <memory>
#include <string>

#include "framework/backend.h"

namespace calyvex::framework {

struct GtkBackendOptions {
    // Lets WebKitWebDriver drive the program: automation allowed on the web context, the main web view handed to
    // the session. Off unless the program was started with --automation.
    bool automation = false;
    // Folder of the persistent website data (local storage) of our origin.
    std::string data_directory;
};

// The real back-end: GTK 3 windows, each holding one WebKitGTK web view on the shared web context.
std::unique_ptr<Backend> make_gtk_backend(GtkBackendOptions options);

}  // namespace calyvex::framework
