#include "calendar-engine/mail/local_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "calendar-engine/safe_name.h"
#include "calendar-engine/writers/mboxrd.h"

namespace calyvex::calendar_engine::mail {
namespace {

constexpr const char* PROFILE_IN_USE = "Thunderbird is running; close it before sending";

std::string failure(const std::string& what, const std::filesystem::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

}  // namespace

LocalFolderMailbox::LocalFolderMailbox(const std::filesystem::path& profile, std::string_view folder,
                                       std::string_view subfolder)
    : profile_(profile) {
    const std::filesystem::path local = profile / "Mail" / "Local Folders";
    const std::string box = safe_component(folder.empty() ? std::string_view("Inbox") : folder);
    path_ = subfolder.empty() ? local / box : local / (box + ".sbd") / safe_component(subfolder);
}

bool LocalFolderMailbox::profile_locked() const {
    struct stat info {};
    // The lock is a dangling symbolic link while the program runs, so it is looked at, not followed.
    return lstat((profile_ / "lock").c_str(), &info) == 0;
}

std::expected<void, std::string> LocalFolderMailbox::deliver(std::string_view sender, std::int64_t unix_seconds,
                                                             std::string_view message) const {
    if (profile_locked()) {
        return std::unexpected(PROFILE_IN_USE);
    }
    std::error_code made;
    std::filesystem::create_directories(path_.parent_path(), made);
    if (made) {
        return std::unexpected("Cannot create " + path_.parent_path().string() + ": " + made.message());
    }
    int fd = open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT) {
        fd = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno == EEXIST) {
            fd = open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
        }
    }
    if (fd < 0) {
        return std::unexpected(failure("Cannot open", path_));
    }
    struct stat before {};
    fstat(fd, &before);
    const std::string entry = writers::mboxrd_entry(sender, unix_seconds, message);
    const ssize_t written = write(fd, entry.data(), entry.size());
    const bool complete = written == static_cast<ssize_t>(entry.size());
    if (!complete && written > 0) {
        // Half an entry would run into the next message: the mailbox goes back to what it held.
        [[maybe_unused]] const int ignored = ftruncate(fd, before.st_size);
    }
    const bool synced = complete && fsync(fd) == 0;
    const std::string error = synced ? "" : failure(complete ? "Cannot sync" : "Cannot write", path_);
    close(fd);
    if (!synced) {
        return std::unexpected(error);
    }
    return {};
}

bool LocalFolderMailbox::ends_with(std::string_view sender, std::int64_t unix_seconds, std::string_view message) const {
    const std::string entry = writers::mboxrd_entry(sender, unix_seconds, message);
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    std::string tail(entry.size(), '\0');
    const bool read_whole = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                            static_cast<std::uint64_t>(info.st_size) >= entry.size() &&
                            pread(fd, tail.data(), tail.size(), static_cast<off_t>(info.st_size - entry.size())) ==
                                static_cast<ssize_t>(tail.size());
    close(fd);
    return read_whole && tail == entry;
}

}  // namespace calyvex::calendar_engine::mail
