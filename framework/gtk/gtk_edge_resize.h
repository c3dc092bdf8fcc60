#pragma once

// Resizing an undecorated GTK window by its edges.

#include <gtk/gtk.h>

namespace calyvex::framework {

// An undecorated window has no frame to resize it by: while it is resizable and not maximised, a press of the left
// button within a few pixels of the view's edge starts the window manager's resize from that edge, and the pointer
// shows the resize cursor there.
void attach_edge_resizing(GtkWindow* window, GtkWidget* view);

}  // namespace calyvex::framework
