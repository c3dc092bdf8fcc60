// The reference of startup_bench.py: the least a GTK 3 + WebKitGTK program does to show one page of the interface.
// One window, one web view, the interface's files served from a folder under the same secure scheme and origin as
// the program uses, so that the page behaves the same. Run: bare_webview_window UI_DIST_FOLDER [PAGE]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace {

std::string dist_folder;

const char* content_type_of(const std::string& path) {
    auto ends = [&](const char* suffix) { return path.ends_with(suffix); };
    if (ends(".html"))
        return "text/html";
    if (ends(".js"))
        return "text/javascript";
    if (ends(".css"))
        return "text/css";
    if (ends(".svg"))
        return "image/svg+xml";
    if (ends(".png"))
        return "image/png";
    if (ends(".woff2"))
        return "font/woff2";
    return "application/octet-stream";
}

void serve(WebKitURISchemeRequest* request, gpointer) {
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.empty() || path == "/")
        path = "/index.html";
    gchar* bytes = nullptr;
    gsize size = 0;
    if (path.find("..") != std::string::npos ||
        !g_file_get_contents((dist_folder + path).c_str(), &bytes, &size, nullptr)) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GInputStream* stream = g_memory_input_stream_new_from_data(bytes, static_cast<gssize>(size), g_free);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size), content_type_of(path));
    g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        g_printerr("usage: bare_webview_window UI_DIST_FOLDER [PAGE]\n");
        return 2;
    }
    dist_folder = argv[1];
    const std::string page = argc > 2 ? argv[2] : "";
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "calyvex", serve, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "calyvex");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "calyvex");

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    GtkWidget* view = webkit_web_view_new_with_context(context);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), ("calyvex://localhost/" + page).c_str());
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
