#pragma once

// The description of one window that the framework creates at start.

#include <string>

namespace calyvex::config {

// One window that the framework creates at start. Every option not listed keeps the framework's default: no
// position (centred instead), no minimum or maximum size, the system theme, no parent.
struct WindowSpec {
    std::string label;
    std::string page;  // path in the embedded assets
    std::string title;
    double width = 800;
    double height = 600;
    bool create = true;
    bool center = false;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool fullscreen = false;
    bool maximized = false;
    bool focus = true;
    bool focusable = true;
    bool transparent = false;
    bool visible = true;
    bool decorations = true;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool skip_taskbar = false;
    bool shadow = true;
    bool drag_drop_enabled = true;
    bool incognito = false;
    bool use_https_scheme = false;
    bool zoom_hotkeys_enabled = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool browser_extensions_enabled = false;
    bool javascript_disabled = false;
    bool hidden_title = false;
    bool accept_first_mouse = false;
    bool allow_link_preview = true;
};

}  // namespace calyvex::config
