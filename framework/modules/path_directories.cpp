/*
 * Maps a numeric base-directory code to a folder path on a Linux-style system. Three helpers feed
 * one switch. xdg_base takes an absolute XDG variable or falls back to a folder under home. below
 * appends a name only when the base is known. executable_folder reads where the running program
 * lives. resolve_base_directory works out the cache, config and data bases first, then picks the
 * folder for the code. Any helper that yields an empty string ends as the "unknown path" failure,
 * never as a relative path.
 */
#include "framework/modules/path_directories.h"

#include <unistd.h>

#include <filesystem>

namespace calyvex::framework::modules {
namespace {

// An absolute XDG base directory from the environment, else <home>/<fallback>, else nothing.
std::string xdg_base(const platform::EnvLookup& env, const char* variable, const std::string& home,
                     const char* fallback) {
    // A relative value is ignored. For example XDG_CACHE_HOME="cache" with home "/home/u" gives
    // "/home/u/.cache".
    if (auto value = env(variable); value && value->starts_with("/"))
        return *value;
    // With no home folder the result is empty, which the caller reports as "unknown path".
    return home.empty() ? std::string() : home + "/" + fallback;
}

std::string below(const std::string& base, const std::string& name) {
    // An empty base stays empty. A nested call such as below(below(data, id), "logs") therefore
    // keeps an unknown base unknown instead of producing a relative "id/logs".
    return base.empty() ? base : base + "/" + name;
}

std::string executable_folder() {
    std::error_code error;
    // On Linux /proc/self/exe is a symlink to the running executable. If it cannot be read, error
    // is set and the folder comes back empty.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().string();
}

}  // namespace

Result<std::string> resolve_base_directory(long long code, const UserFolders& folders, const std::string& identifier,
                                           const platform::EnvLookup& env) {
    const std::string& home = folders.home;
    // All three bases are computed up front, even though any one code uses at most one of them.
    std::string cache = xdg_base(env, "XDG_CACHE_HOME", home, ".cache");
    std::string config = xdg_base(env, "XDG_CONFIG_HOME", home, ".config");
    std::string data = xdg_base(env, "XDG_DATA_HOME", home, ".local/share");
    std::string folder;
    // Codes that match no enumerator reach the default branch and fail with their number in the
    // message.
    switch (static_cast<BaseDirectory>(code)) {
        case BaseDirectory::Audio:
            folder = folders.music;
            break;
        case BaseDirectory::Cache:
            folder = cache;
            break;
        case BaseDirectory::Config:
            folder = config;
            break;
        case BaseDirectory::Data:
        // Data and LocalData resolve to the same folder here.
        case BaseDirectory::LocalData:
            folder = data;
            break;
        case BaseDirectory::Document:
            folder = folders.documents;
            break;
        case BaseDirectory::Download:
            folder = folders.downloads;
            break;
        case BaseDirectory::Picture:
            folder = folders.pictures;
            break;
        case BaseDirectory::Public:
            folder = folders.public_share;
            break;
        case BaseDirectory::Video:
            folder = folders.videos;
            break;
        case BaseDirectory::Resource:
            folder = executable_folder();
            break;
        case BaseDirectory::Temp: {
            auto tmp = env("TMPDIR");
            // Temp always has a value: TMPDIR if it is absolute, else "/tmp".
            folder = tmp && tmp->starts_with("/") ? *tmp : "/tmp";
            break;
        }
        case BaseDirectory::AppConfig:
            folder = below(config, identifier);
            break;
        case BaseDirectory::AppData:
        case BaseDirectory::AppLocalData:
            folder = below(data, identifier);
            break;
        case BaseDirectory::AppCache:
            folder = below(cache, identifier);
            break;
        case BaseDirectory::AppLog:
            // For example, data "/home/u/data" and identifier "app" give "/home/u/data/app/logs".
            folder = below(below(data, identifier), "logs");
            break;
        case BaseDirectory::Desktop:
            folder = folders.desktop;
            break;
        case BaseDirectory::Executable:
            folder = xdg_base(env, "XDG_BIN_HOME", home, ".local/bin");
            break;
        case BaseDirectory::Font:
            folder = below(data, "fonts");
            break;
        case BaseDirectory::Home:
            folder = home;
            break;
        case BaseDirectory::Runtime: {
            // Runtime has no fallback. An unset or relative XDG_RUNTIME_DIR leaves the folder
            // empty and the code fails below.
            auto runtime = env("XDG_RUNTIME_DIR");
            if (runtime && runtime->starts_with("/"))
                folder = *runtime;
            break;
        }
        case BaseDirectory::Template:
            folder = folders.templates;
            break;
        default:
            return fail("unknown directory code " + std::to_string(code));
    }
    if (folder.empty())
        return fail("unknown path");
    return folder;
}

}  // namespace calyvex::framework::modules
