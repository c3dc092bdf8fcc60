#pragma once

// The folders that the path module's directory codes name.

#include <string>

#include "framework/result.h"
#include "framework/scope/fs_scope_folders.h"
#include "platform/folders.h"

namespace calyvex::framework::modules {

// Base-directory codes as the pages pass them to resolve_directory.
enum class BaseDirectory {
    Audio = 1,
    Cache = 2,
    Config = 3,
    Data = 4,
    LocalData = 5,
    Document = 6,
    Download = 7,
    Picture = 8,
    Public = 9,
    Video = 10,
    Resource = 11,
    Temp = 12,
    AppConfig = 13,
    AppData = 14,
    AppLocalData = 15,
    AppCache = 16,
    AppLog = 17,
    Desktop = 18,
    Executable = 19,
    Font = 20,
    Home = 21,
    Runtime = 22,
    Template = 23,
};

// The folder that a code names here: the XDG user folders and base directories, `identifier` below them for the
// application's own ones. "unknown directory code {}" for a code outside the table, "unknown path" when the folder
// cannot be resolved (no home folder, no runtime folder).
Result<std::string> resolve_base_directory(long long code, const UserFolders& folders, const std::string& identifier,
                                           const platform::EnvLookup& env = platform::process_env);

}  // namespace calyvex::framework::modules
