/*
 * Lets the pointer resize an undecorated window from the web view's edges. Motion and press
 * handlers on the view ask edge_at which edge band, if any, the pointer is in. Motion shows the
 * matching resize cursor. A left press hands the resize to the window manager. Either handler
 * returns TRUE only at an edge, so WebKit never sees that event.
 */
#include "framework/gtk/gtk_edge_resize.h"

#include <optional>

namespace calyvex::framework {
namespace {

// Width in pixels of the band inside each side of the view that counts as that edge.
constexpr int BORDER = 5;

std::optional<GdkWindowEdge> edge_at(GtkWindow* window, GtkWidget* view, double x, double y) {
    if (gtk_window_get_decorated(window) || !gtk_window_get_resizable(window) || gtk_window_is_maximized(window))
        return std::nullopt;
    int width = gtk_widget_get_allocated_width(view);
    int height = gtk_widget_get_allocated_height(view);
    // For example, in an 800-pixel-wide view, x = 797 is right, because 797 >= 795. With y = 2 it
    // is also top.
    bool left = x < BORDER, right = x >= width - BORDER, top = y < BORDER, bottom = y >= height - BORDER;
    // Corners are tested before single sides, since a corner point also satisfies top or left
    // alone. So x = 797, y = 2 yields NORTH_EAST.
    if (top && left)
        return GDK_WINDOW_EDGE_NORTH_WEST;
    if (top && right)
        return GDK_WINDOW_EDGE_NORTH_EAST;
    if (bottom && left)
        return GDK_WINDOW_EDGE_SOUTH_WEST;
    if (bottom && right)
        return GDK_WINDOW_EDGE_SOUTH_EAST;
    if (top)
        return GDK_WINDOW_EDGE_NORTH;
    if (bottom)
        return GDK_WINDOW_EDGE_SOUTH;
    if (left)
        return GDK_WINDOW_EDGE_WEST;
    if (right)
        return GDK_WINDOW_EDGE_EAST;
    return std::nullopt;
}

const char* cursor_name(GdkWindowEdge edge) {
    switch (edge) {
        case GDK_WINDOW_EDGE_NORTH_WEST:
            return "nw-resize";
        case GDK_WINDOW_EDGE_NORTH_EAST:
            return "ne-resize";
        case GDK_WINDOW_EDGE_SOUTH_WEST:
            return "sw-resize";
        case GDK_WINDOW_EDGE_SOUTH_EAST:
            return "se-resize";
        case GDK_WINDOW_EDGE_NORTH:
            return "n-resize";
        case GDK_WINDOW_EDGE_SOUTH:
            return "s-resize";
        case GDK_WINDOW_EDGE_WEST:
            return "w-resize";
        // Only EAST remains among the values edge_at returns.
        default:
            return "e-resize";
    }
}

gboolean on_motion(GtkWidget* view, GdkEventMotion* event, gpointer data) {
    std::optional<GdkWindowEdge> edge = edge_at(GTK_WINDOW(data), view, event->x, event->y);
    if (!edge)
        return FALSE;  // the page's own cursor comes back with WebKit's next motion
    GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(view), cursor_name(*edge));
    gdk_window_set_cursor(event->window, cursor);
    if (cursor)
        g_object_unref(cursor);
    return TRUE;
}

gboolean on_press(GtkWidget* view, GdkEventButton* event, gpointer data) {
    // Only a single press of the first button counts. Double-click presses and other buttons go to
    // the page.
    if (event->type != GDK_BUTTON_PRESS || event->button != 1)
        return FALSE;
    std::optional<GdkWindowEdge> edge = edge_at(GTK_WINDOW(data), view, event->x, event->y);
    if (!edge)
        return FALSE;
    // The root coordinates and event time let the window manager anchor the resize to this exact
    // press.
    gtk_window_begin_resize_drag(GTK_WINDOW(data), *edge, static_cast<gint>(event->button),
                                 static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
    return TRUE;
}

}  // namespace

void attach_edge_resizing(GtkWindow* window, GtkWidget* view) {
    // Before WebKit's own handlers (the class handlers), so that a press at the edge never reaches the page.
    g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_motion), window);
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_press), window);
}

}  // namespace calyvex::framework
