// The locks that let only one run at a time use a checkpoint or write to one output place.

#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "platform/unique_fd.h"

namespace calyvex::calendar_engine::pipeline {

// One run at a time per checkpoint and per output place: an exclusive flock on a lock file, held for the whole run.
// Two runs of one input, or two runs that write the same files, would otherwise remove each other's temporary files
// and checkpoints. The lock goes with the process, so a killed run never blocks the next one.
class CheckpointLock {
  public:
    // Takes the lock "<checkpoint stem>.lock" beside the checkpoint without waiting. Fails, naming `file_name`, when
    // another run holds it; when the lock file cannot be made at all (no checkpoint can be written either), the run
    // goes on without it.
    static std::expected<CheckpointLock, std::string> take(const std::filesystem::path& checkpoint_path,
                                                           const std::string& file_name);
    // The same for the lock file at `lock_path`.
    static std::expected<CheckpointLock, std::string> take_file(const std::filesystem::path& lock_path,
                                                                const std::string& file_name);

    CheckpointLock(CheckpointLock&&) noexcept = default;
    CheckpointLock& operator=(CheckpointLock&&) noexcept = default;
    // Removes the lock file while still holding it, so that nothing is left beside a removed checkpoint.
    ~CheckpointLock();
    // Removes the lock file now; the lock itself is held until this object goes.
    void remove_file();

  private:
    CheckpointLock(std::filesystem::path path, platform::UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}

    std::filesystem::path path_;
    platform::UniqueFd fd_;
};

// "<name>_checkpoint.json" gives "<name>_checkpoint.lock".
std::filesystem::path checkpoint_lock_path(const std::filesystem::path& checkpoint_path);

// The lock of one output place, beside the checkpoints: what a run writes is named by its output folder (that very
// folder, however the path to it is spelt) and the safe name of its files, so any two runs that would write the same
// files take the same lock. Fails when the folder cannot be looked at.
std::expected<std::filesystem::path, std::string> output_lock_path(const std::filesystem::path& checkpoints_folder,
                                                                   const std::filesystem::path& output_folder,
                                                                   const std::string& safe_name);

}  // namespace calyvex::calendar_engine::pipeline
