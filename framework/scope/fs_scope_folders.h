#pragma once

// The user's standard folders, which the entries of the fs scope name.

#include <map>
#include <string>
#include <string_view>

#include "platform/folders.h"

namespace calyvex::framework {

// The user's standard folders, as absolute paths without a trailing separator.
struct UserFolders {
    std::string home;
    std::string desktop;
    std::string documents;
    std::string downloads;
    std::string music;
    std::string pictures;
    std::string videos;
    std::string public_share;
    std::string templates;
};

// Reads the text of a user-dirs.dirs file: lines NAME="$HOME/sub" or NAME="/absolute" (backslash escapes a
// character); answers the folders by their short name ("DESKTOP", "DOCUMENTS", ...). Other lines are ignored.
std::map<std::string, std::string> parse_user_dirs(std::string_view text, const std::string& home);

// The folders that the user's XDG settings file names (XDG_CONFIG_HOME/user-dirs.dirs, else ~/.config/...), by their
// short name; empty when the file is missing or names none.
std::map<std::string, std::string> named_user_folders(const platform::EnvLookup& env = platform::process_env);

// The folders as the user's XDG settings name them (XDG_CONFIG_HOME/user-dirs.dirs, else ~/.config/...); a folder
// that the file does not name falls back as xdg-user-dir does: the desktop to <home>/Desktop, every other to <home>.
UserFolders resolve_user_folders(const platform::EnvLookup& env = platform::process_env);

}  // namespace calyvex::framework
