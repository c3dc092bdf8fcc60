/*
 * Appends messages to one mailbox file in the mail profile's Local Folders. The constructor fixes
 * the folder path beneath the profile and the mailbox name. deliver checks the profile lock, opens
 * the folder through open_folder and the mailbox beneath it, then writes one mboxrd entry and
 * syncs it. ends_with rebuilds the same entry and compares it with the file's tail, so it needs
 * the arguments deliver got.
 */
#include "calendar-engine/mail/local_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "calendar-engine/safe_name.h"
#include "calendar-engine/writers/mboxrd.h"
#include "platform/open_beneath.h"

namespace calyvex::calendar_engine::mail {
namespace {

constexpr const char* PROFILE_IN_USE = "Thunderbird is running; close it before sending";

// Reads errno at call time, so callers first copy the failed call's error into errno.
std::string failure(const std::string& what, const std::filesystem::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

}  // namespace

LocalFolderMailbox::LocalFolderMailbox(const std::filesystem::path& profile, std::string_view folder,
                                       std::string_view subfolder)
    : profile_(profile) {
    const std::filesystem::path local = std::filesystem::path("Mail") / "Local Folders";
    // An empty folder name means Inbox; with a subfolder the folder becomes its .sbd directory and
    // the subfolder names the mailbox.
    const std::string box = safe_component(folder.empty() ? std::string_view("Inbox") : folder);
    folder_beneath_profile_ = subfolder.empty() ? local : local / (box + ".sbd");
    mailbox_name_ = subfolder.empty() ? box : safe_component(subfolder);
    path_ = profile / folder_beneath_profile_ / mailbox_name_;
}

bool LocalFolderMailbox::profile_locked() const {
    struct stat info {};
    // The lock is a dangling symbolic link while the program runs, so it is looked at, not followed.
    return lstat((profile_ / "lock").c_str(), &info) == 0;
}

std::expected<platform::UniqueFd, int> LocalFolderMailbox::open_folder(bool create) const {
    // Only the profile folder itself is opened by path; everything below it is reached from this
    // descriptor.
    const platform::UniqueFd profile(open(profile_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!profile.valid()) {
        return std::unexpected(errno);
    }
    return platform::open_folder_beneath(profile.get(), folder_beneath_profile_.string(), create, 0777);
}

std::expected<void, std::string> LocalFolderMailbox::deliver(std::string_view sender, std::int64_t unix_seconds,
                                                             std::string_view message) const {
    if (profile_locked()) {
        return std::unexpected(PROFILE_IN_USE);
    }
    auto folder = open_folder(true);
    if (!folder) {
        errno = folder.error();
        return std::unexpected(failure("Cannot create", path_.parent_path()));
    }
    auto opened = platform::open_beneath(folder->get(), mailbox_name_, O_WRONLY | O_APPEND);
    // A missing mailbox is created with O_EXCL; if another writer made it in between (EEXIST), the
    // existing one is opened for append.
    if (!opened && opened.error() == ENOENT) {
        opened = platform::open_beneath(folder->get(), mailbox_name_, O_WRONLY | O_APPEND | O_CREAT | O_EXCL, 0600);
        if (!opened && opened.error() == EEXIST) {
            opened = platform::open_beneath(folder->get(), mailbox_name_, O_WRONLY | O_APPEND);
        }
    }
    if (!opened) {
        errno = opened.error();
        return std::unexpected(failure("Cannot open", path_));
    }
    const int fd = opened->release();
    struct stat before {};
    // The size before the write is what a partial write is truncated back to.
    fstat(fd, &before);
    const std::string entry = writers::mboxrd_entry(sender, unix_seconds, message);
    const ssize_t written = write(fd, entry.data(), entry.size());
    const bool complete = written == static_cast<ssize_t>(entry.size());
    if (!complete && written > 0) {
        // Half an entry would run into the next message: the mailbox goes back to what it held.
        [[maybe_unused]] const int ignored = ftruncate(fd, before.st_size);
    }
    // fsync runs only after a complete write, and the error text is built before close so that
    // close cannot change errno first.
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
    auto folder = open_folder(false);
    // A missing folder is not created, and its error passes on as `opened`; O_NONBLOCK keeps a
    // FIFO from blocking the open, and S_ISREG below rejects it.
    auto opened =
        folder ? platform::open_beneath(folder->get(), mailbox_name_, O_RDONLY | O_NONBLOCK) : std::move(folder);
    if (!opened) {
        return false;
    }
    const int fd = opened->release();
    struct stat info {};
    std::string tail(entry.size(), '\0');
    // A file shorter than the entry cannot end with it; otherwise its last entry.size() bytes are
    // read in one pread and compared.
    const bool read_whole = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                            static_cast<std::uint64_t>(info.st_size) >= entry.size() &&
                            pread(fd, tail.data(), tail.size(), static_cast<off_t>(info.st_size - entry.size())) ==
                                static_cast<ssize_t>(tail.size());
    close(fd);
    return read_whole && tail == entry;
}

}  // namespace calyvex::calendar_engine::mail
