/*
 * Derives the program's folders from an EnvLookup, so tests can replace the environment, and
 * creates private ones. app_data_root chooses the root, checkpoints and logs sit below it under
 * APP_FOLDER, and checkpoint names come from file_stem, shortened by fitting_stem to fit one file
 * name. The three folder makers create with mode 0700 and then check type and owner, since the
 * name may already exist.
 */
#include "platform/folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/fnv1a.h"
#include "platform/utf8.h"

namespace calyvex::platform {
namespace {

constexpr std::string_view APP_FOLDER = "Fennoway";

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

std::string home_from_password_database() {
    // sysconf answers -1 when it knows no limit; the buffer then falls back to 16384 bytes.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A failed lookup, no entry for this uid or an entry without a home all give an empty string.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr) {
        return {};
    }
    return found->pw_dir;
}

// "C:" after the trailing separators are gone: a drive root, which names no file.
bool is_drive_root(std::string_view name) {
    return name.size() == 2 && name[1] == ':' &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

}  // namespace

std::optional<std::string> process_env(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

std::string home_folder(const EnvLookup& env) {
    if (auto home = env("HOME"); home && !home->empty() && home->front() == '/') {
        return *home;
    }
    return home_from_password_database();
}

std::filesystem::path app_data_root(const EnvLookup& env) {
    // APPDATA only has to be non-empty and valid UTF-8; a relative value is kept as given.
    if (auto appdata = env("APPDATA"); appdata && !appdata->empty() && is_valid_utf8(*appdata)) {
        return *appdata;
    }
    if (auto state = env("XDG_STATE_HOME"); state && !state->empty() && state->front() == '/') {
        return *state;
    }
    const std::string home = home_folder(env);
    if (home.empty()) {
        return {};
    }
    return std::filesystem::path(home) / ".local" / "state";
}

std::string checkpoint_stem(std::string_view input_path) {
    return file_stem(input_path).value_or("unknown");
}

std::optional<std::string> file_stem(std::string_view input_path) {
    std::size_t end = input_path.size();
    // Trailing separators go first, so "dir\\sub\\\\" yields the name "sub".
    while (end > 0 && is_separator(input_path[end - 1])) {
        --end;
    }
    std::size_t begin = end;
    while (begin > 0 && !is_separator(input_path[begin - 1])) {
        --begin;
    }
    const std::string_view name = input_path.substr(begin, end - begin);
    if (name.empty() || name == "." || name == ".." || is_drive_root(name)) {
        return std::nullopt;
    }
    const std::size_t dot = name.rfind('.');
    // A dot at 0 marks a hidden name such as ".ics", kept whole; "a.b.ics" is cut at its last dot
    // to "a.b".
    if (dot == std::string_view::npos || dot == 0) {
        return std::string(name);
    }
    return std::string(name.substr(0, dot));
}

std::filesystem::path checkpoints_folder(const EnvLookup& env) {
    return app_data_root(env) / APP_FOLDER / "checkpoints";
}

namespace {

// A checkpoint's name and its temporary ".<name>.<8 hex>.tmp" must fit in one file name of 255 bytes; a longer stem
// keeps its first bytes and gets a digest of the whole stem, so that two long names still get two checkpoints.
constexpr std::size_t LONGEST_STEM = 200;
constexpr std::size_t SHORTENED_STEM = 180;

std::string fitting_stem(std::string stem) {
    if (stem.size() <= LONGEST_STEM) {
        return stem;
    }
    std::size_t cut = SHORTENED_STEM;
    // Steps back while stem[cut] is a UTF-8 continuation byte, so the cut lands on a character's
    // first byte: after 179 'e' bytes and then two-byte characters, byte 180 continues a character
    // and the cut moves to 179.
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    // The digest covers the whole stem, not the kept prefix, so stems sharing their first 180
    // bytes still differ; the result is at most 180 + 1 + 16 = 197 bytes.
    return stem.substr(0, cut) + "~" + Fnv1a64().add(stem).hex();
}

}  // namespace

std::filesystem::path checkpoint_path(std::string_view input_path, const EnvLookup& env) {
    return checkpoints_folder(env) / (fitting_stem(checkpoint_stem(input_path)) + "_checkpoint.json");
}

std::filesystem::path logs_folder(const EnvLookup& env) {
    return app_data_root(env) / APP_FOLDER / "logs";
}

std::expected<void, std::string> create_private_folders(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        // The root is skipped; each later prefix is made in turn, parents before children.
        if (partial == partial.root_path()) {
            continue;
        }
        // EEXIST is accepted for any kind of entry, so a file in the way is caught only by the
        // stat below; an existing folder keeps its mode.
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return std::unexpected("Cannot create folder " + partial.string() + ": " + std::strerror(errno));
        }
    }
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return std::unexpected("Cannot create folder " + folder.string() + ": not a folder");
    }
    return {};
}

std::expected<void, std::string> make_private_folder(const std::filesystem::path& folder) {
    if (auto made = create_private_folders(folder); !made) {
        return made;
    }
    // Checking and narrowing through one descriptor makes fstat and fchmod act on the same folder.
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected("Cannot use folder " + folder.string() + ": " + std::strerror(errno));
    }
    struct stat info {};
    std::string error;
    if (fstat(fd, &info) != 0) {
        error = std::strerror(errno);
    } else if (info.st_uid != getuid()) {
        error = "not a private folder of this user";
    } else if ((info.st_mode & 077) != 0 && fchmod(fd, 0700) != 0) {
        error = std::strerror(errno);
    }
    close(fd);
    if (!error.empty()) {
        return std::unexpected("Cannot use folder " + folder.string() + ": " + error);
    }
    return {};
}

std::expected<std::filesystem::path, std::string> private_temp_folder(const EnvLookup& env) {
    std::filesystem::path folder;
    if (auto runtime = env("XDG_RUNTIME_DIR"); runtime && !runtime->empty() && runtime->front() == '/') {
        folder = std::filesystem::path(*runtime) / "calyvex";
    } else {
        // In the shared /tmp the name is made per user with the uid.
        folder = "/tmp/calyvex-" + std::to_string(getuid());
    }
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::unexpected("Cannot create folder " + folder.string() + ": " + std::strerror(errno));
    }
    struct stat info {};
    // lstat, not stat, so a link at the name is seen as a link and refused below rather than
    // followed.
    if (lstat(folder.c_str(), &info) != 0) {
        return std::unexpected("Cannot use folder " + folder.string() + ": " + std::strerror(errno));
    }
    // Another user could have made the shared /tmp name first, to read or plant our pause files.
    if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
        return std::unexpected("Cannot use folder " + folder.string() + ": not a private folder of this user");
    }
    if ((info.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) {
        return std::unexpected("Cannot use folder " + folder.string() + ": " + std::strerror(errno));
    }
    return folder;
}

}  // namespace calyvex::platform
