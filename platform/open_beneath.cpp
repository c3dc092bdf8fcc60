/*
 * Opens paths beneath an already opened folder with no symbolic link followed and no way out of
 * it. open_beneath refuses "." and ".." with EXDEV itself, then lets openat2 resolve beneath the
 * folder, and falls back to open_beneath_by_walk only when the kernel answers ENOSYS. The walk
 * opens each middle component as an O_PATH folder with O_NOFOLLOW, then the last one with the
 * caller's flags. open_folder_beneath and open_without_links are both built on open_beneath.
 */
#include "platform/open_beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/path_components.h"

namespace calyvex::platform {
namespace {

// Works on the list path_components gives, so both "a/./b" and "a/../b" are caught; an empty list
// has no dot component.
bool has_dot_component(const std::vector<std::string_view>& parts) {
    for (const auto& part : parts) {
        if (part == "." || part == "..") {
            return true;
        }
    }
    return false;
}

// Turns a raw openat result into the errno it left, so it must wrap the call directly, before
// anything else can change errno.
std::expected<UniqueFd, int> opened(int fd) {
    if (fd < 0) {
        return std::unexpected(errno);
    }
    return UniqueFd(fd);
}

}  // namespace

std::expected<UniqueFd, int> open_beneath_by_walk(int folder, std::string_view relative, int flags, mode_t mode) {
    std::vector<std::string_view> parts = path_components(relative);
    // path_components keeps a lone "." as a component, which the check below would refuse;
    // clearing it makes "." mean the folder itself, as "" already does.
    if (relative == ".") {
        parts.clear();
    }
    if (has_dot_component(parts)) {
        return std::unexpected(EXDEV);
    }
    if (parts.empty()) {
        return opened(openat(folder, ".", flags | O_CLOEXEC, mode));
    }
    UniqueFd at;
    int current = folder;
    // The bound i + 1 < size stops before the last component, so for "a/b/c" only a and b are
    // opened here; each move into at closes the folder opened before it.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        auto next =
            opened(openat(current, std::string(parts[i]).c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            return next;
        }
        at = std::move(*next);
        current = at.get();
    }
    // This is read from the caller's flags because the last opening always adds O_NOFOLLOW.
    const bool link_itself = (flags & O_PATH) != 0 && (flags & O_NOFOLLOW) != 0;
    auto last = opened(openat(current, std::string(parts.back()).c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!last) {
        return last;
    }
    struct stat info {};
    // Without O_PATH an O_NOFOLLOW opening of a link already failed; an O_PATH one opens the link itself, which only a
    // caller that asked for the link may have.
    if (!link_itself && (flags & O_PATH) != 0 && fstatat(last->get(), "", &info, AT_EMPTY_PATH) == 0 &&
        S_ISLNK(info.st_mode)) {
        return std::unexpected(ELOOP);
    }
    return last;
}

std::expected<UniqueFd, int> open_beneath(int folder, std::string_view relative, int flags, mode_t mode) {
    // openat2 is handed the path as it stands, so an empty one becomes "."; a bare "." is let past
    // the dot check as the folder itself.
    const std::string path = relative.empty() ? std::string(".") : std::string(relative);
    if (path != "." && has_dot_component(path_components(path))) {
        return std::unexpected(EXDEV);
    }
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    // openat2 wants a zero mode unless the flags can create a file.
    how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    const long fd = syscall(SYS_openat2, folder, path.c_str(), &how, sizeof how);
    // Only ENOSYS falls back, so a refusal such as ELOOP or EXDEV from openat2 is final.
    if (fd < 0 && errno == ENOSYS) {
        return open_beneath_by_walk(folder, relative, flags, mode);
    }
    return opened(static_cast<int>(fd));
}

std::expected<UniqueFd, int> open_folder_beneath(int folder, std::string_view relative, bool create, mode_t mode) {
    const std::vector<std::string_view> parts = path_components(relative);
    if (has_dot_component(parts)) {
        return std::unexpected(EXDEV);
    }
    // Each pass opens one component beneath the descriptor of the previous one; a failed opening
    // is returned at the top of the next pass, or at the end for the last component.
    auto current = open_beneath(folder, ".", O_PATH | O_DIRECTORY);
    for (const auto& part : parts) {
        if (!current) {
            return current;
        }
        if (create && mkdirat(current->get(), std::string(part).c_str(), mode) != 0 && errno != EEXIST) {
            return std::unexpected(errno);
        }
        current = open_beneath(current->get(), part, O_PATH | O_DIRECTORY);
    }
    return current;
}

std::expected<UniqueFd, int> open_without_links(std::string_view absolute, int flags, mode_t mode) {
    if (!absolute.starts_with('/')) {
        return std::unexpected(EINVAL);
    }
    auto root = opened(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root) {
        return root;
    }
    return open_beneath(root->get(), absolute.substr(1), flags, mode);
}

}  // namespace calyvex::platform
