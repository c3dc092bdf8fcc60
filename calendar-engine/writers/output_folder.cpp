/*
 * Opens output folders as descriptors shared by every copy, and hands out free numbered names
 * within them. open makes the path with ensure_folder and then opens it, following links;
 * subfolder and existing_subfolder open names relative to the parent's descriptor with O_NOFOLLOW,
 * so a link at the name is refused. for_each_numbered_name starts just past the number last
 * recorded for a name, under the shared mutex, and records where it stopped. first_free_name
 * builds on it with holds and an optional caller check.
 */
#include "calendar-engine/writers/output_folder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "calendar-engine/writers/output_file.h"
#include "calendar-engine/writers/text/naming.h"

namespace calyvex::calendar_engine::writers {

namespace fs = std::filesystem;

// Takes ownership of fd in a fresh State; every copy of the answer shares that descriptor, its
// mutex and its name numbers through the shared_ptr.
OutputFolder OutputFolder::adopt(int fd, fs::path path) {
    auto state = std::make_shared<State>();
    state->fd.reset(fd);
    return OutputFolder(std::move(state), std::move(path));
}

std::expected<OutputFolder, std::string> OutputFolder::open(const fs::path& path) {
    if (auto made = ensure_folder(path); !made) {
        return std::unexpected(made.error());
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected("Cannot open folder " + path.string() + ": " + std::strerror(errno));
    }
    return adopt(fd, path);
}

std::expected<OutputFolder, std::string> OutputFolder::subfolder(std::string_view name) const {
    const std::string own(name);
    const fs::path path = path_ / own;
    // EEXIST is accepted whatever stands at the name; the openat below, with O_DIRECTORY and
    // O_NOFOLLOW, is what refuses a link or a file.
    if (mkdirat(fd(), own.c_str(), 0755) != 0 && errno != EEXIST) {
        return std::unexpected("Cannot create folder " + path.string() + ": " + std::strerror(errno));
    }
    const int opened = openat(fd(), own.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (opened < 0) {
        // Saved before fstatat, which may overwrite errno.
        const int reason = errno;
        struct stat info {};
        // Checked before the saved reason, so a link is reported as a link whichever errno the
        // refused open gave.
        if (fstatat(fd(), own.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
            return std::unexpected("Cannot create folder " + path.string() + ": a link stands at its name");
        }
        if (reason == ENOTDIR) {
            return std::unexpected("Cannot create folder " + path.string() + ": not a folder");
        }
        return std::unexpected("Cannot create folder " + path.string() + ": " + std::strerror(reason));
    }
    return adopt(opened, path);
}

std::optional<OutputFolder> OutputFolder::existing_subfolder(std::string_view name) const {
    const std::string own(name);
    // Missing, a link or not a folder all fail the open and all give nullopt, with no message.
    const int opened = openat(fd(), own.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (opened < 0) {
        return std::nullopt;
    }
    return adopt(opened, path_ / own);
}

bool OutputFolder::holds(std::string_view name) const {
    struct stat info {};
    // AT_SYMLINK_NOFOLLOW makes even a dangling link count as taken.
    return fstatat(fd(), std::string(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

void OutputFolder::for_each_numbered_name(std::string_view name,
                                          const std::function<bool(const std::string&)>& visit) const {
    // 0 means nothing recorded, so the first candidate is number 1, the plain form; with 3
    // recorded, the search starts at 4.
    int number = 0;
    {
        std::lock_guard lock(state_->mutex);
        if (auto found = state_->last_number.find(name); found != state_->last_number.end()) {
            number = found->second;
        }
    }
    // Runs until visit accepts; there is no upper bound on the number.
    while (!visit(numbered_name(name, ++number))) {
    }
    // Number 1 is never stored, so a name used once adds no map entry; max keeps a higher number
    // stored by another copy from being lowered.
    if (number >= 2) {
        std::lock_guard lock(state_->mutex);
        int& last = state_->last_number[std::string(name)];
        last = std::max(last, number);
    }
}

std::string OutputFolder::first_free_name(std::string_view name,
                                          const std::function<bool(const std::string&)>& taken) const {
    std::string free;
    for_each_numbered_name(name, [&](const std::string& candidate) {
        // taken is nullptr by default, so it is tested before being called.
        if (holds(candidate) || (taken && taken(candidate))) {
            return false;
        }
        free = candidate;
        return true;
    });
    return free;
}

}  // namespace calyvex::calendar_engine::writers
