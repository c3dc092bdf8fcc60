/*
 * Launches the desktop's default application for a URL through GIO and turns a GError into a
 * failed Result carrying its message.
 */
#include "framework/gtk/gtk_default_handler.h"

#include <gio/gio.h>

namespace calyvex::framework {

Result<> open_with_gio_default_handler(const std::string& url) {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error))
        return {};
    std::string text = error && error->message ? error->message : "the URL could not be opened";
    g_clear_error(&error);
    return fail(text);
}

}  // namespace calyvex::framework
