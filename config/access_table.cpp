/*
 * Builds the command access table from a static list of modules and their command names. Each
 * command becomes a "plugin:<module>|<command>" key with one grant for the main and splash
 * windows, and the fs and opener modules get one global scope each. The fs path entries are
 * checked against a fixed set of folder variables while the table is built, so a mistyped entry
 * throws instead of granting an unexpected path. The only state is the function-local static list,
 * so every call builds an equal table.
 */
#include "config/access_table.h"

#include <array>
#include <span>
#include <stdexcept>
#include <string_view>

#include "config/shell_config.h"

namespace calyvex::config {
namespace {

// One module's row in the static list. Two modules may share a command name, such as "open" in
// dialog and fs, because the module name becomes part of each key.
struct ModuleCommands {
    std::string_view module;
    std::vector<std::string_view> commands;
};

// The granted commands, module by module, in the modules' own snake_case spelling.
std::span<const ModuleCommands> granted_commands() {
    // A function-local static is initialised once, on the first call, so the span returned below
    // stays valid for the whole run.
    static const auto table = std::to_array<ModuleCommands>({
        {"app",
         {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "version", "framework_version"}},
        {"dialog", {"ask", "confirm", "message", "open", "save"}},
        {"event", {"emit", "emit_to", "listen", "unlisten"}},
        {"fs",
         {"copy_file",
          "create",
          "exists",
          "fstat",
          "ftruncate",
          "lstat",
          "mkdir",
          "open",
          "read",
          "read_dir",
          "read_file",
          "read_text_file",
          "read_text_file_lines",
          "read_text_file_lines_next",
          "remove",
          "rename",
          "seek",
          "stat",
          "truncate",
          "unwatch",
          "watch",
          "write",
          "write_file",
          "write_text_file"}},
        {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
        {"menu",
         {"append",
          "create_default",
          "get",
          "insert",
          "is_checked",
          "is_enabled",
          "items",
          "new",
          "popup",
          "prepend",
          "remove",
          "remove_at",
          "set_accelerator",
          "set_as_app_menu",
          "set_as_help_menu_for_nsapp",
          "set_as_window_menu",
          "set_as_windows_menu_for_nsapp",
          "set_checked",
          "set_enabled",
          "set_icon",
          "set_text",
          "text"}},
        {"opener", {"open_path", "open_url", "reveal_item_in_dir"}},
        {"path",
         {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
        {"resources", {"close"}},
        {"tray",
         {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
          "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
        {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
        {"window",
         {"available_monitors", "center",         "close",           "current_monitor", "cursor_position",
          "get_all_windows",    "hide",           "inner_position",  "inner_size",      "internal_toggle_maximize",
          "is_always_on_top",   "is_closable",    "is_decorated",    "is_enabled",      "is_focused",
          "is_fullscreen",      "is_maximizable", "is_maximized",    "is_minimizable",  "is_minimized",
          "is_resizable",       "is_visible",     "maximize",        "minimize",        "monitor_from_point",
          "outer_position",     "outer_size",     "primary_monitor", "scale_factor",    "set_focus",
          "set_max_size",       "set_min_size",   "set_resizable",   "set_size",        "show",
          "start_dragging",     "theme",          "title",           "unmaximize"}},
    });
    return table;
}

constexpr std::array<std::string_view, 4> FS_VARIABLES = {"$DOWNLOAD", "$DESKTOP", "$DOCUMENT", "$HOME"};

// A path entry is a folder variable, optionally followed by "/*"; anything else would be a build fault.
void check_fs_entry(const std::string& entry) {
    for (std::string_view variable : FS_VARIABLES) {
        if (entry == variable || entry == std::string(variable) + "/*")
            return;
    }
    throw std::runtime_error("invalid fs scope entry: " + entry);
}

AccessScope fs_path_scope() {
    AccessScope scope{
        {"$DOWNLOAD", "$DOWNLOAD/*", "$DESKTOP", "$DESKTOP/*", "$DOCUMENT", "$DOCUMENT/*", "$HOME", "$HOME/*"}, {}};
    for (const std::string& entry : scope.allow)
        check_fs_entry(entry);
    return scope;
}

// Only these four address patterns are allowed. Unlike the fs entries, they are not checked.
AccessScope opener_url_scope() {
    return AccessScope{{"mailto:*", "tel:*", "http://*", "https://*"}, {}};
}

}  // namespace

CommandAccessTable build_command_access_table() {
    CommandAccessTable table;
    AccessGrant grant;
    // This one grant is copied into every key. No web-view label and no scope is set on it.
    grant.windows = {MAIN_WINDOW_LABEL, SPLASH_WINDOW_LABEL};
    for (const ModuleCommands& module : granted_commands()) {
        for (std::string_view command : module.commands) {
            // For example, module "fs" and command "read_file" give "plugin:fs|read_file". A
            // command listed twice under one module would push a second identical grant onto the
            // same key.
            std::string key = "plugin:" + std::string(module.module) + "|" + std::string(command);
            table.allowed[key].push_back(grant);
        }
    }
    table.global_scopes["fs"] = fs_path_scope();
    table.global_scopes["opener"] = opener_url_scope();
    table.checks_own_commands = false;
    return table;
}

}  // namespace calyvex::config
