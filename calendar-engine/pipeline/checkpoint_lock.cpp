/*
 * Builds lock file paths for checkpoints and output places, and takes an exclusive, non-waiting
 * flock on such a file. A CheckpointLock holds that flock for the life of a run. take names the
 * lock file beside a checkpoint and hands off to take_file. take_file opens and locks the file,
 * then checks that the locked file is still the one at the path, and tries again when a holder
 * removed it in between. The destructor unlinks the file while the descriptor still holds the
 * lock, so a run that locked the old file sees the path change and starts over.
 */
#include "calendar-engine/pipeline/checkpoint_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fnv1a.h"
#include "platform/folders.h"

namespace calyvex::calendar_engine::pipeline {

namespace fs = std::filesystem;

fs::path checkpoint_lock_path(const fs::path& checkpoint_path) {
    fs::path lock = checkpoint_path;
    // replace_extension swaps only the last extension: "in_checkpoint.json" becomes
    // "in_checkpoint.lock", and a path without an extension simply gains ".lock".
    lock.replace_extension(".lock");
    return lock;
}

std::expected<fs::path, std::string> output_lock_path(const fs::path& checkpoints_folder, const fs::path& output_folder,
                                                      const std::string& safe_name) {
    struct stat folder {};
    if (stat(output_folder.c_str(), &folder) != 0) {
        return std::unexpected("Cannot open output folder " + output_folder.filename().string() + ": " +
                               std::strerror(errno));
    }
    // Device and inode name the folder itself, so two spellings of one folder (a symlink, a
    // relative path) give the same string and therefore the same hashed lock name.
    const std::string place = std::to_string(folder.st_dev) + ":" + std::to_string(folder.st_ino) + "/" + safe_name;
    return checkpoints_folder / ("output_" + platform::Fnv1a64().add(place).hex() + ".lock");
}

std::expected<CheckpointLock, std::string> CheckpointLock::take(const fs::path& checkpoint_path,
                                                                const std::string& file_name) {
    return take_file(checkpoint_lock_path(checkpoint_path), file_name);
}

std::expected<CheckpointLock, std::string> CheckpointLock::take_file(const fs::path& path,
                                                                     const std::string& file_name) {
    if (!path.parent_path().empty()) {
        (void)platform::create_private_folders(path.parent_path());
    }
    // The holder removes the file as it ends; a file locked after that removal is no lock at all, so the lock
    // counts only while the locked file is still the one at the path.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // O_NOFOLLOW refuses a symbolic link at the lock path; mode 0600 applies only when the
        // file is created here.
        platform::UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.valid()) {
            return CheckpointLock({}, platform::UniqueFd());
        }
        // LOCK_NB makes a lock held by another run fail at once with EWOULDBLOCK instead of
        // blocking this run.
        if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) {
                return std::unexpected("Another conversion of " + file_name + " is running; wait for it to end");
            }
            return CheckpointLock({}, platform::UniqueFd());
        }
        struct stat held {};
        struct stat named {};
        // If the device and inode of the open file differ from those now at the path, the holder
        // unlinked the file after it was opened here, so the loop opens a fresh one; lstat keeps
        // the check on the path itself, not on a link target.
        if (fstat(fd.get(), &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            return CheckpointLock(path, std::move(fd));
        }
    }
    // After 100 attempts that each found the file replaced, the run goes on without a lock, as
    // when the file cannot be opened.
    return CheckpointLock({}, platform::UniqueFd());
}

CheckpointLock::~CheckpointLock() {
    remove_file();
}

void CheckpointLock::remove_file() {
    if (fd_.valid() && !path_.empty()) {
        unlink(path_.c_str());
        path_.clear();
    }
}

}  // namespace calyvex::calendar_engine::pipeline
