/*
 * Resolves an fs scope location to file descriptors in two steps: first the admitted folder
 * relative to a descriptor for the root, then the rest beneath that folder. On top of this it
 * opens, lists and creates folders. FsScope::Located carries the admitted folder, the part beneath
 * it, and the full path, which appears only in error messages. Failures travel as errno values in
 * std::expected until a public function turns them into a message with strerror.
 */
#include "framework/modules/fs_descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/open_beneath.h"

namespace calyvex::framework::modules {
namespace {

using platform::UniqueFd;

// Mode asked for folders made here; the process umask narrows it.
constexpr mode_t FOLDER_MODE = 0777;

// at.folder is taken as absolute: its first character is cut so the rest resolves against the root
// descriptor, e.g. /data/folder becomes data/folder.
std::expected<UniqueFd, int> open_admitted_folder(const FsScope::Located& at, bool create) {
    auto root = platform::open_without_links("/", O_PATH | O_DIRECTORY);
    if (!root)
        return root;
    return platform::open_folder_beneath(root->get(), at.folder.substr(1), create, FOLDER_MODE);
}

// Splits at the last slash: a/b/c gives a/b and c, /x gives an empty parent and x, and a path
// without a slash gives an empty parent and the whole path.
std::pair<std::string, std::string> split_last(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {"", path};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

// An errno from either step is passed through unchanged.
std::expected<UniqueFd, int> open_located(const FsScope::Located& at, int flags) {
    auto folder = open_admitted_folder(at, false);
    if (!folder)
        return folder;
    return platform::open_beneath(folder->get(), at.beneath, flags);
}

Result<Json> list_folder(const FsScope::Located& at) {
    auto failure = [&](int error) { return fail("failed to read folder " + at.path + ": " + std::strerror(error)); };
    auto fd = open_located(at, O_RDONLY | O_DIRECTORY);
    if (!fd)
        return failure(fd.error());
    // On success fdopendir takes over the descriptor, so release stops UniqueFd from closing it
    // again; on failure fd still owns it.
    DIR* folder = fdopendir(fd->get());
    if (!folder)
        return failure(errno);
    fd->release();
    Json entries = Json::array();
    // A null readdir means either the end or an error, and only errno tells them apart, so it is
    // cleared before the first read.
    errno = 0;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat own {};
        struct stat target {};
        // An entry that vanished or cannot be stat'ed still gets listed, with every flag false.
        const bool known = fstatat(dirfd(folder), entry->d_name, &own, AT_SYMLINK_NOFOLLOW) == 0;
        // What an entry that is a link points to is described as the page always saw it; it is never opened.
        const bool followed = known && fstatat(dirfd(folder), entry->d_name, &target, 0) == 0;
        entries.push_back({{"name", name},
                           {"isDirectory", followed && S_ISDIR(target.st_mode)},
                           {"isFile", followed && S_ISREG(target.st_mode)},
                           {"isSymlink", known && S_ISLNK(own.st_mode)}});
        // fstatat may set errno, so it is cleared again, or a stat failure would read as a readdir
        // failure.
        errno = 0;
    }
    // Taken before closedir, which may change errno.
    const int error = errno;
    closedir(folder);
    if (error != 0)
        return failure(error);
    return entries;
}

Result<> make_folder(const FsScope::Located& at, bool recursive) {
    auto failure = [&](int error) { return fail("failed to create folder " + at.path + ": " + std::strerror(error)); };
    if (recursive) {
        // With create set in both steps, missing folders are requested both along the admitted
        // folder and beneath it.
        auto folder = open_admitted_folder(at, true);
        if (!folder)
            return failure(folder.error());
        auto made = platform::open_folder_beneath(folder->get(), at.beneath, true, FOLDER_MODE);
        if (!made)
            return failure(made.error());
        return {};
    }
    // Starts as ENOENT; each branch below overwrites it.
    std::expected<UniqueFd, int> parent = std::unexpected(ENOENT);
    std::string name;
    if (at.beneath.empty()) {
        // The admitted folder itself is made in its own parent.
        auto [parent_path, last] = split_last(at.folder);
        // e.g. folder /data splits into an empty parent, opened as /, and the name data.
        parent = platform::open_without_links(parent_path.empty() ? "/" : parent_path, O_PATH | O_DIRECTORY);
        name = last;
    } else {
        // e.g. beneath a/b opens a under the admitted folder, and b is the folder to make.
        auto [parent_beneath, last] = split_last(at.beneath);
        auto folder = open_admitted_folder(at, false);
        // A failed open of the admitted folder is moved into parent so that its errno is reported.
        parent = folder ? platform::open_folder_beneath(folder->get(), parent_beneath, false, FOLDER_MODE)
                        : std::move(folder);
        name = last;
    }
    if (!parent)
        return failure(parent.error());
    // Without recursion mkdirat reports the system error as is, e.g. EEXIST when the folder
    // already exists.
    if (mkdirat(parent->get(), name.c_str(), FOLDER_MODE) != 0)
        return failure(errno);
    return {};
}

}  // namespace calyvex::framework::modules
