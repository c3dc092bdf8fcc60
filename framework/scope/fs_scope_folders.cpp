/*
 * Finds the user's standard folders from the XDG user-dirs.dirs file, with fallbacks for the
 * folders it does not name. named_user_folders picks the config folder and reads the file, getting
 * empty text when the file cannot be opened. It hands that text to parse_user_dirs, which turns
 * each XDG_<KEY>_DIR line into a key and an absolute path. resolve_user_folders fills UserFolders
 * from those names.
 */
#include "framework/scope/fs_scope_folders.h"

#include <fstream>
#include <sstream>

namespace calyvex::framework {
namespace {

constexpr std::string_view HOME_PREFIX = "$HOME";

std::string without_trailing_separators(std::string path) {
    // The loop keeps at least one character, so '/' stays the root, while '/data/Docs/' gives
    // '/data/Docs'.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The quoted value of one line, unescaped, or nothing when the line is not NAME="...".
bool read_assignment(std::string_view line, std::string& name, std::string& value) {
    std::size_t equals = line.find('=');
    // equals == 0 refuses a line with no name.
    if (equals == std::string_view::npos || equals == 0)
        return false;
    name = std::string(line.substr(0, equals));
    std::string_view rest = line.substr(equals + 1);
    if (rest.size() < 2 || rest.front() != '"')
        return false;
    value.clear();
    for (std::size_t i = 1; i < rest.size(); ++i) {
        char c = rest[i];
        // A backslash takes the next character as it is, so an escaped quote does not end the
        // value. Text after the closing quote is ignored, and a missing closing quote refuses the
        // line.
        if (c == '\\' && i + 1 < rest.size()) {
            value += rest[++i];
        } else if (c == '"') {
            return true;
        } else {
            value += c;
        }
    }
    return false;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::map<std::string, std::string> parse_user_dirs(std::string_view text, const std::string& home) {
    std::map<std::string, std::string> folders;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        std::string name, value;
        if (!read_assignment(std::string_view(line).substr(start), name, value))
            continue;
        // The key lies between 'XDG_' and '_DIR', four bytes each, so 'XDG_DOWNLOAD_DIR' gives
        // 'DOWNLOAD'; the size test drops 'XDG__DIR', whose key would be empty.
        if (!name.starts_with("XDG_") || !name.ends_with("_DIR") || name.size() <= 8)
            continue;
        std::string key = name.substr(4, name.size() - 8);
        std::string path;
        // '$HOME' counts only when followed by '/' or by nothing, so '$HOMEVIDEOS' is skipped;
        // with no known home the line is skipped too.
        if (value.starts_with(HOME_PREFIX) &&
            (value.size() == HOME_PREFIX.size() || value[HOME_PREFIX.size()] == '/')) {
            if (home.empty())
                continue;
            path = home + value.substr(HOME_PREFIX.size());
        } else if (value.starts_with("/")) {
            path = value;
        } else {
            continue;  // the file's format admits only these two forms
        }
        // A later line for the same key replaces an earlier one.
        folders[key] = without_trailing_separators(path);
    }
    return folders;
}

std::map<std::string, std::string> named_user_folders(const platform::EnvLookup& env) {
    std::string home = without_trailing_separators(platform::home_folder(env));
    std::string config_home;
    // A relative XDG_CONFIG_HOME is ignored, and with neither it nor a home there is no file to
    // read.
    if (auto config = env("XDG_CONFIG_HOME"); config && config->starts_with("/")) {
        config_home = *config;
    } else if (!home.empty()) {
        config_home = home + "/.config";
    }
    if (config_home.empty())
        return {};
    return parse_user_dirs(read_file(config_home + "/user-dirs.dirs"), home);
}

UserFolders resolve_user_folders(const platform::EnvLookup& env) {
    UserFolders f;
    f.home = without_trailing_separators(platform::home_folder(env));
    std::map<std::string, std::string> named = named_user_folders(env);
    auto folder = [&](const std::string& key, const std::string& fallback) {
        auto it = named.find(key);
        return it != named.end() ? it->second : fallback;
    };
    // Only the desktop has a folder of its own to fall back to; the rest fall back to home itself,
    // and with no home every unnamed folder stays empty.
    f.desktop = folder("DESKTOP", f.home.empty() ? std::string() : f.home + "/Desktop");
    f.documents = folder("DOCUMENTS", f.home);
    f.downloads = folder("DOWNLOAD", f.home);
    f.music = folder("MUSIC", f.home);
    f.pictures = folder("PICTURES", f.home);
    f.videos = folder("VIDEOS", f.home);
    f.public_share = folder("PUBLICSHARE", f.home);
    f.templates = folder("TEMPLATES", f.home);
    return f;
}

}  // namespace calyvex::framework
