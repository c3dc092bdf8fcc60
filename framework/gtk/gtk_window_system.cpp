#include "framework/gtk/gtk_window_system.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <type_traits>

#include "framework/access/origin.h"
#include "framework/gtk/gtk_bridge.h"
#include "framework/gtk/gtk_default_handler.h"
#include "framework/gtk/gtk_dialogs.h"
#include "framework/gtk/gtk_downloads.h"
#include "framework/gtk/gtk_drop.h"
#include "framework/gtk/gtk_edge_resize.h"
#include "framework/gtk/gtk_navigation.h"
#include "framework/gtk/gtk_page_scripts.h"
#include "platform/folders.h"

namespace calyvex::framework {
namespace {

constexpr const char* AUTOMATION_APP_NAME = "calyvex";

struct NativeWindow {
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    std::string label;
    int last_width = 0, last_height = 0;
};

class GtkWindowSystem;

// Everything a GTK signal handler needs: the window system and the window id.
struct SignalTarget {
    GtkWindowSystem* window_system;
    WindowId id;
};

class GtkWindowSystem : public WindowSystem {
  public:
    explicit GtkWindowSystem(GtkWindowSystemOptions options) : options_(std::move(options)) {}

    Result<> init(const config::AppContext& context, WindowSystemEvents& events) override;
    void run(std::function<void()> on_ready) override;
    void quit() override { gtk_main_quit(); }
    void post(std::function<void()> task) override;
    NativeDialogs* native_dialogs() override { return dialogs_.get(); }

    Result<WindowId> create_window(const config::WindowSpec& spec) override;
    Result<> destroy(WindowId id) override;
    Result<> show(WindowId id) override;
    Result<> hide(WindowId id) override;
    Result<> set_focus(WindowId id) override;
    Result<> set_decorations(WindowId id, bool on) override;
    Result<> set_shadow(WindowId id, bool on) override;
    Result<> set_size(WindowId id, double width, double height) override;
    Result<> set_min_size(WindowId id, double width, double height) override;
    Result<> set_resizable(WindowId id, bool on) override;
    Result<> center(WindowId id) override;
    Result<> minimize(WindowId id) override;
    Result<> maximize(WindowId id) override;
    Result<> unmaximize(WindowId id) override;
    Result<bool> is_maximized(WindowId id) override;
    Result<bool> is_visible(WindowId id) override;
    Result<> start_dragging(WindowId id) override;
    Result<> eval_script(WindowId id, const std::string& script) override;
    Result<> open_with_default_handler(const std::string& url) override { return open_with_gio_default_handler(url); }

    // Signal entry points.
    void on_delete(WindowId id);
    void on_configure(WindowId id, int width, int height);
    void on_scheme_request(WebKitURISchemeRequest* request);
    WebKitWebView* automation_view();
    void drain_queue();

  private:
    NativeWindow* find(WindowId id);
    WebKitWebView* new_web_view(bool automated);
    // Runs `act` on the window, or fails with "no such window" when it is gone. `act` answers nothing or a Result.
    template <typename Act>
    auto with_window(WindowId id, Act&& act) {
        using Answer = std::invoke_result_t<Act, NativeWindow&>;
        using Outcome = std::conditional_t<std::is_void_v<Answer>, Result<>, Answer>;
        NativeWindow* w = find(id);
        if (!w)
            return Outcome(fail("no such window"));
        if constexpr (std::is_void_v<Answer>) {
            act(*w);
            return Outcome{};
        } else {
            return act(*w);
        }
    }
    void apply_icon(GtkWindow* window);
    void make_transparent(NativeWindow& w);

    GtkWindowSystemOptions options_;
    const config::AppContext* context_ = nullptr;
    WindowSystemEvents* events_ = nullptr;
    WebKitWebContext* web_context_ = nullptr;
    GdkPixbuf* icon_ = nullptr;
    std::unique_ptr<NativeDialogs> dialogs_;
    std::map<WindowId, NativeWindow> windows_;
    std::map<WindowId, std::unique_ptr<SignalTarget>> targets_;
    WindowId next_id_ = 1;
    WindowId automation_window_ = 0;
    // Under automation: where every bridge message is noted, in the private folder of the test that drives us.
    std::string bridge_record_;
    // The first view made, while its window lives; the later ones share its web process.
    WebKitWebView* first_view_ = nullptr;

    std::mutex queue_mutex_;
    std::deque<std::function<void()>> queue_;
    bool drain_scheduled_ = false;
};

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto* target = static_cast<SignalTarget*>(data);
    target->window_system->on_delete(target->id);
    return TRUE;  // the core decides whether the window goes
}

gboolean on_configure_event(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    auto* target = static_cast<SignalTarget*>(data);
    target->window_system->on_configure(target->id, event->width, event->height);
    return FALSE;
}

void on_uri_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    static_cast<GtkWindowSystem*>(data)->on_scheme_request(request);
}

gboolean drain_queue_source(gpointer data) {
    static_cast<GtkWindowSystem*>(data)->drain_queue();
    return G_SOURCE_REMOVE;
}

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<GtkWindowSystem*>(data)->automation_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, AUTOMATION_APP_NAME);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), data);
}

// The session's close of its web view closes the program, as a browser would.
void on_automation_view_close(WebKitWebView*, gpointer) {
    gtk_main_quit();
}

Result<> GtkWindowSystem::init(const config::AppContext& context, WindowSystemEvents& events) {
    context_ = &context;
    dialogs_ = make_gtk_dialogs([this](const std::string& label) -> GtkWindow* {
        for (auto& [id, w] : windows_)
            if (w.label == label)
                return GTK_WINDOW(w.window);
        return nullptr;
    });
    events_ = &events;
    if (!gtk_init_check(nullptr, nullptr))
        return fail("cannot open a display: no graphical session found (set DISPLAY, or run under xvfb-run)");

    // The page's storage holds the last calendar's path, checkpoint paths and run settings: the folder is the user's
    // alone before the web view first writes to it, also when an older run made it with the default umask.
    if (!options_.data_directory.empty()) {
        if (auto made = platform::make_private_folder(options_.data_directory); !made)
            std::fprintf(stderr, "%s\n", made.error().c_str());
    }
    WebKitWebsiteDataManager* data_manager =
        options_.data_directory.empty()
            ? webkit_website_data_manager_new(nullptr)
            : webkit_website_data_manager_new("base-data-directory", options_.data_directory.c_str(),
                                              "base-cache-directory", options_.data_directory.c_str(), nullptr);
    web_context_ = webkit_web_context_new_with_website_data_manager(data_manager);
    g_object_unref(data_manager);

    webkit_web_context_register_uri_scheme(web_context_, APP_SCHEME, on_uri_scheme_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, APP_SCHEME);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, APP_SCHEME);
    attach_download_handling(web_context_, [this](WebKitWebView* view, WindowEvent& event) {
        for (auto& [id, w] : windows_)
            if (w.view == view)
                return events_->window_event(id, event);
    });

    if (options_.automation) {
        // Must be allowed before any web view exists.
        webkit_web_context_set_automation_allowed(web_context_, TRUE);
        g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
        if (auto folder = platform::private_temp_folder())
            bridge_record_ = (*folder / "automation-bridge-calls").string();
    }

    const config::WindowIcon& icon = context.window_icon;
    icon_ = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                     icon.width * 4, nullptr, nullptr);
    return {};
}

void GtkWindowSystem::run(std::function<void()> on_ready) {
    post(std::move(on_ready));
    gtk_main();
}

void GtkWindowSystem::post(std::function<void()> task) {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(std::move(task));
    // One idle source drains the whole queue in order, so tasks run first in, first out.
    if (!drain_scheduled_) {
        drain_scheduled_ = true;
        g_idle_add_full(G_PRIORITY_DEFAULT, drain_queue_source, this, nullptr);
    }
}

void GtkWindowSystem::drain_queue() {
    while (true) {
        std::function<void()> task;
        {
            std::lock_guard lock(queue_mutex_);
            if (queue_.empty()) {
                drain_scheduled_ = false;
                return;
            }
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task();
    }
}

NativeWindow* GtkWindowSystem::find(WindowId id) {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : &it->second;
}

// Every view after the first is related to it, so that all share one web process: the main page then loads in the
// process that is already running for the splash instead of waiting for a second one to start, and the program holds
// one web process, not one per window. Each view keeps a content manager and settings of its own (a related view
// would otherwise share the first one's, and with them its bridge and its label).
WebKitWebView* GtkWindowSystem::new_web_view(bool automated) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitSettings* settings = webkit_settings_new();
    // What the driven page writes to its console lands in the test's output, beside the shell's own lines.
    if (automated)
        webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    GObject* view = nullptr;
    // A view controlled by automation belongs to its session and is never related to another.
    if (first_view_ && !automated) {
        view = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", first_view_, "user-content-manager", content,
                                     "settings", settings, nullptr));
    } else {
        view = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "is-controlled-by-automation",
                                     automated, "user-content-manager", content, "settings", settings, nullptr));
    }
    g_object_unref(content);
    g_object_unref(settings);
    if (!first_view_)
        first_view_ = WEBKIT_WEB_VIEW(view);
    return WEBKIT_WEB_VIEW(view);
}

void GtkWindowSystem::apply_icon(GtkWindow* window) {
    if (icon_)
        gtk_window_set_icon(window, icon_);
}

// A window without a background of its own: an RGBA visual where the screen has one, and a clear web view.
void GtkWindowSystem::make_transparent(NativeWindow& w) {
    GdkScreen* screen = gtk_widget_get_screen(w.window);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen))
        gtk_widget_set_visual(w.window, visual);
    gtk_widget_set_app_paintable(w.window, TRUE);
    GdkRGBA clear = {0, 0, 0, 0};
    webkit_web_view_set_background_color(w.view, &clear);
}

Result<WindowId> GtkWindowSystem::create_window(const config::WindowSpec& spec) {
    WindowId id = next_id_++;
    NativeWindow w;
    w.label = spec.label;
    w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(w.window);
    gtk_window_set_title(window, spec.title.c_str());
    gtk_window_set_default_size(window, static_cast<int>(spec.width), static_cast<int>(spec.height));
    gtk_window_set_resizable(window, spec.resizable);
    gtk_window_set_decorated(window, spec.decorations);
    gtk_window_set_keep_above(window, spec.always_on_top);
    gtk_window_set_keep_below(window, spec.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(window, spec.skip_taskbar);
    gtk_window_set_skip_pager_hint(window, spec.skip_taskbar);
    gtk_window_set_accept_focus(window, spec.focusable);
    gtk_window_set_focus_on_map(window, spec.focus);
    gtk_window_set_deletable(window, spec.closable);
    gtk_window_set_role(window, spec.label.c_str());
    // Centring is a request to the window manager; under Wayland it has no effect.
    if (spec.center)
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    apply_icon(window);

    bool automated = options_.automation && spec.label == config::MAIN_WINDOW_LABEL;
    w.view = new_web_view(automated);
    if (automated) {
        automation_window_ = id;
        g_signal_connect(w.view, "close", G_CALLBACK(on_automation_view_close), nullptr);
    }
    WebKitSettings* settings = webkit_web_view_get_settings(w.view);
    webkit_settings_set_enable_javascript(settings, !spec.javascript_disabled);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    allow_clipboard_writes(settings);
    if (spec.transparent)
        make_transparent(w);
    gtk_container_add(GTK_CONTAINER(w.window), GTK_WIDGET(w.view));
    attach_bridge(w.view, spec.label, id, *events_, bridge_record_);

    auto target = std::make_unique<SignalTarget>(SignalTarget{this, id});
    g_signal_connect(w.window, "delete-event", G_CALLBACK(on_delete_event), target.get());
    g_signal_connect(w.window, "configure-event", G_CALLBACK(on_configure_event), target.get());
    targets_[id] = std::move(target);
    attach_page_scripts(w.view);
    attach_navigation_lock(w.view, [this](const std::string& uri) { (void)open_with_default_handler(uri); });
    attach_drop_handling(w.view, [this, id](WindowEvent& event) { events_->window_event(id, event); });
    attach_edge_resizing(GTK_WINDOW(w.window), GTK_WIDGET(w.view));

    webkit_web_view_load_uri(w.view, own_page_url(spec.page).c_str());

    gtk_widget_show(GTK_WIDGET(w.view));
    if (spec.visible)
        gtk_widget_show(w.window);
    if (spec.maximized)
        gtk_window_maximize(window);
    windows_[id] = w;
    return id;
}

Result<> GtkWindowSystem::destroy(WindowId id) {
    return with_window(id, [&](NativeWindow& w) {
        // A view that goes takes nothing with it: the web process lives as long as any view uses it.
        if (w.view == first_view_)
            first_view_ = nullptr;
        gtk_widget_destroy(w.window);
        windows_.erase(id);
        // The signal target stays allocated: a late signal of the dying widget may still read it.
    });
}

Result<> GtkWindowSystem::show(WindowId id) {
    return with_window(id, [](NativeWindow& w) { gtk_widget_show(w.window); });
}

Result<> GtkWindowSystem::hide(WindowId id) {
    return with_window(id, [](NativeWindow& w) { gtk_widget_hide(w.window); });
}

Result<> GtkWindowSystem::set_focus(WindowId id) {
    return with_window(id, [](NativeWindow& w) {
        // gtk_window_present would also show a hidden window; focus must not.
        if (gtk_widget_get_visible(w.window))
            gtk_window_present(GTK_WINDOW(w.window));
    });
}

Result<> GtkWindowSystem::set_decorations(WindowId id, bool on) {
    return with_window(id, [on](NativeWindow& w) { gtk_window_set_decorated(GTK_WINDOW(w.window), on); });
}

Result<> GtkWindowSystem::set_shadow(WindowId id, bool) {
    // An undecorated X11 window has no system shadow to switch; the compositor draws none.
    return with_window(id, [](NativeWindow&) {});
}

Result<> GtkWindowSystem::set_size(WindowId id, double width, double height) {
    return with_window(id, [=](NativeWindow& w) {
        gtk_window_resize(GTK_WINDOW(w.window), static_cast<int>(width), static_cast<int>(height));
    });
}

Result<> GtkWindowSystem::set_min_size(WindowId id, double width, double height) {
    return with_window(id, [=](NativeWindow& w) {
        GdkGeometry geometry{};
        geometry.min_width = static_cast<int>(width);
        geometry.min_height = static_cast<int>(height);
        gtk_window_set_geometry_hints(GTK_WINDOW(w.window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
    });
}

Result<> GtkWindowSystem::set_resizable(WindowId id, bool on) {
    return with_window(id, [on](NativeWindow& w) { gtk_window_set_resizable(GTK_WINDOW(w.window), on); });
}

Result<> GtkWindowSystem::center(WindowId id) {
    return with_window(id, [](NativeWindow& w) {
        // Under Wayland clients cannot place their windows; this is a no-op there.
        int width = 0, height = 0;
        gtk_window_get_size(GTK_WINDOW(w.window), &width, &height);
        GdkDisplay* display = gtk_widget_get_display(w.window);
        GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
        if (!monitor)
            monitor = gdk_display_get_monitor(display, 0);
        if (!monitor)
            return;
        GdkRectangle area;
        gdk_monitor_get_workarea(monitor, &area);
        gtk_window_move(GTK_WINDOW(w.window), area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
    });
}

Result<> GtkWindowSystem::minimize(WindowId id) {
    return with_window(id, [](NativeWindow& w) { gtk_window_iconify(GTK_WINDOW(w.window)); });
}

Result<> GtkWindowSystem::maximize(WindowId id) {
    return with_window(id, [](NativeWindow& w) { gtk_window_maximize(GTK_WINDOW(w.window)); });
}

Result<> GtkWindowSystem::unmaximize(WindowId id) {
    return with_window(id, [](NativeWindow& w) { gtk_window_unmaximize(GTK_WINDOW(w.window)); });
}

Result<bool> GtkWindowSystem::is_maximized(WindowId id) {
    return with_window(id, [](NativeWindow& w) -> Result<bool> {
        return static_cast<bool>(gtk_window_is_maximized(GTK_WINDOW(w.window)));
    });
}

Result<bool> GtkWindowSystem::is_visible(WindowId id) {
    return with_window(
        id, [](NativeWindow& w) -> Result<bool> { return static_cast<bool>(gtk_widget_get_visible(w.window)); });
}

Result<> GtkWindowSystem::start_dragging(WindowId id) {
    return with_window(id, [](NativeWindow& w) -> Result<> {
        GdkDisplay* display = gtk_widget_get_display(w.window);
        GdkSeat* seat = gdk_display_get_default_seat(display);
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (!pointer)
            return fail("no pointer device to drag with");
        int x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        gtk_window_begin_move_drag(GTK_WINDOW(w.window), 1, x, y, GDK_CURRENT_TIME);
        return {};
    });
}

Result<> GtkWindowSystem::eval_script(WindowId id, const std::string& script) {
    return with_window(id, [&](NativeWindow& w) {
        webkit_web_view_evaluate_javascript(w.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    });
}

void GtkWindowSystem::on_delete(WindowId id) {
    WindowEvent event{WindowEventKind::CloseRequested};
    events_->window_event(id, event);
}

void GtkWindowSystem::on_configure(WindowId id, int width, int height) {
    NativeWindow* w = find(id);
    if (!w || (w->last_width == width && w->last_height == height))
        return;
    w->last_width = width;
    w->last_height = height;
    WindowEvent event{WindowEventKind::Resized};
    event.width = width;
    event.height = height;
    events_->window_event(id, event);
}

void GtkWindowSystem::on_scheme_request(WebKitURISchemeRequest* request) {
    AssetResponse answer = events_->serve_asset(webkit_uri_scheme_request_get_path(request));
    GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
    webkit_uri_scheme_response_set_status(response, answer.status, nullptr);
    webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

WebKitWebView* GtkWindowSystem::automation_view() {
    NativeWindow* w = find(automation_window_);
    return w ? w->view : nullptr;
}

}  // namespace

std::unique_ptr<WindowSystem> make_gtk_window_system(GtkWindowSystemOptions options) {
    return std::make_unique<GtkWindowSystem>(std::move(options));
}

}  // namespace calyvex::framework
