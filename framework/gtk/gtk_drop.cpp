/*
 * Turns file drags from other programs over a web view into DragOver, DragLeave and Drop window
 * events and keeps them away from WebKit. Each view has one DropTarget, owned through the view's
 * object data, that tracks the drag. The first motion requests the uri-list data, and its arrival
 * fills the paths and sends the first DragOver; later motions send DragOver with those paths. A
 * drop requests the data again, sends Drop when it arrives, then resets the state. Drags that
 * start inside this program or carry no uri-list are left to WebKit.
 */
#include "framework/gtk/gtk_drop.h"

#include "framework/window_system/uri_list.h"

namespace calyvex::framework {
namespace {

constexpr const char* URI_LIST = "text/uri-list";
constexpr const char* TARGET_KEY = "calyvex-drop-target";

// in_drag is set by motion or drop and cleared by reset; dropping tells data arrival whether it
// answers a hover or the drop; asked_for_paths limits the hover request to one per drag.
struct DropTarget {
    std::function<void(WindowEvent&)> deliver;
    bool in_drag = false;
    bool dropping = false;
    bool asked_for_paths = false;
    std::vector<std::string> paths;  // known once the data has arrived during the hover
    int x = 0, y = 0;
};

bool is_file_drag_from_elsewhere(GdkDragContext* context) {
    if (gtk_drag_get_source_widget(context) != nullptr)
        return false;  // a drag that started in this program
    return g_list_find(gdk_drag_context_list_targets(context), gdk_atom_intern_static_string(URI_LIST)) != nullptr;
}

// A leave carries the last position but no paths.
void deliver(DropTarget& target, WindowEventKind kind) {
    WindowEvent event{kind};
    event.x = target.x;
    event.y = target.y;
    if (kind != WindowEventKind::DragLeave)
        event.paths = target.paths;
    target.deliver(event);
}

void reset(DropTarget& target) {
    target.in_drag = target.dropping = target.asked_for_paths = false;
    target.paths.clear();
}

gboolean on_drag_motion(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    if (!is_file_drag_from_elsewhere(context))
        return FALSE;
    auto* target = static_cast<DropTarget*>(data);
    target->in_drag = true;
    target->x = x;
    target->y = y;
    // Answers the source that a copy would be accepted at this position.
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    if (!target->asked_for_paths) {
        target->asked_for_paths = true;
        gtk_drag_get_data(view, context, gdk_atom_intern_static_string(URI_LIST), time);
    } else {
        deliver(*target, WindowEventKind::DragOver);
    }
    return TRUE;
}

// GTK sends drag-leave right before drag-drop too; only a leave that no drop follows is a real one.
gboolean deliver_leave_unless_dropped(gpointer data) {
    auto* target = static_cast<DropTarget*>(data);
    if (target->in_drag && !target->dropping) {
        deliver(*target, WindowEventKind::DragLeave);
        reset(*target);
    }
    return G_SOURCE_REMOVE;
}

// Stops WebKit from seeing the leave and defers the decision to the idle queue, so that a drop
// following right after can set `dropping` first.
void on_drag_leave(GtkWidget* view, GdkDragContext*, guint, gpointer data) {
    auto* target = static_cast<DropTarget*>(data);
    if (!target->in_drag)
        return;
    g_signal_stop_emission_by_name(view, "drag-leave");
    g_idle_add(deliver_leave_unless_dropped, target);
}

gboolean on_drag_drop(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    if (!is_file_drag_from_elsewhere(context))
        return FALSE;
    auto* target = static_cast<DropTarget*>(data);
    target->in_drag = true;
    target->dropping = true;
    target->x = x;
    target->y = y;
    gtk_drag_get_data(view, context, gdk_atom_intern_static_string(URI_LIST), time);
    return TRUE;
}

void on_drag_data_received(GtkWidget* view, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint,
                           guint time, gpointer data) {
    auto* target = static_cast<DropTarget*>(data);
    // Data that arrives with no drag in progress, for example after a leave has reset the state,
    // is left to the other handlers.
    if (!target->in_drag)
        return;
    g_signal_stop_emission_by_name(view, "drag-data-received");
    const guchar* bytes = gtk_selection_data_get_data(selection);
    gint length = gtk_selection_data_get_length(selection);
    // A missing or empty selection gives an empty list of paths rather than an error.
    std::string text = bytes && length > 0 ? std::string(reinterpret_cast<const char*>(bytes), length) : "";
    target->paths = local_paths_of_uri_list(text);
    if (!target->dropping) {
        deliver(*target, WindowEventKind::DragOver);
        return;
    }
    deliver(*target, WindowEventKind::Drop);
    // Reports success without asking the source to delete its data, then clears the state for the
    // next drag.
    gtk_drag_finish(context, TRUE, FALSE, time);
    reset(*target);
}

void free_drop_target(gpointer data) {
    delete static_cast<DropTarget*>(data);
}

}  // namespace

void attach_drop_handling(WebKitWebView* view, std::function<void(WindowEvent&)> deliver) {
    auto* target = new DropTarget();
    target->deliver = std::move(deliver);
    // The view frees the target when it is finalized or when the key is set again.
    g_object_set_data_full(G_OBJECT(view), TARGET_KEY, target, free_drop_target);
    // Connected before WebKit's own handlers run (they are the class handlers), so a file drag never reaches them.
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), target);
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), target);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), target);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), target);
}

}  // namespace calyvex::framework
