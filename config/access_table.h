#pragma once

// The compiled-in access table: which module commands the pages may call, and the scopes of the fs and opener
// modules.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calyvex::config {

// One permission to call a module command, from the pages that the program serves itself (no other page may call
// one).
struct AccessGrant {
    std::vector<std::string> windows;    // window-label patterns; letter case counts
    std::vector<std::string> webviews;   // web-view-label patterns
    std::optional<std::uint64_t> scope;  // key into CommandAccessTable::command_scopes
};

// Allow and deny entries of one scope: paths for the fs module, addresses for the opener module.
struct AccessScope {
    std::vector<std::string> allow;
    std::vector<std::string> deny;
};

// The compiled-in list of module commands ("plugin:<module>|<command>") that the pages may call, with the scopes
// that limit what the fs and opener modules touch. Built once, read-only afterwards.
struct CommandAccessTable {
    std::map<std::string, std::vector<AccessGrant>> allowed;
    std::map<std::string, std::vector<AccessGrant>> denied;
    std::map<std::uint64_t, AccessScope> command_scopes;
    std::map<std::string, AccessScope> global_scopes;  // by module name: "fs", "opener"
    // False: a name without the "plugin:" prefix is one of the program's own commands and is not looked up.
    bool checks_own_commands = false;
};

// The modules whose commands the table grants although this build does not offer them: each stands as a module that
// answers every call "Command {} is not supported", so that the pages get that answer rather than a refusal.
inline constexpr std::array<std::string_view, 5> UNSUPPORTED_MODULES = {"image", "menu", "resources", "tray",
                                                                        "webview"};

// The program's table: every granted module command, each to "main" and "splashscreen" for local pages only, and the
// two global scopes. Throws std::runtime_error when a scope pattern does not parse (a build fault).
CommandAccessTable build_command_access_table();

}  // namespace calyvex::config
