#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "platform/unique_fd.h"

namespace calyvex::calendar_engine::pipeline {

// One convert run at a time per checkpoint: an exclusive flock on "<checkpoint stem>.lock" beside the checkpoint,
// held for the whole run. Two runs of one input into one output would otherwise remove each other's temporary files
// and checkpoints. The lock goes with the process, so a killed run never blocks the next one.
class CheckpointLock {
  public:
    // Takes the lock without waiting. Fails, naming `file_name`, when another run holds it; when the lock file cannot
    // be made at all (no checkpoint can be written either), the run goes on without it.
    static std::expected<CheckpointLock, std::string> take(const std::filesystem::path& checkpoint_path,
                                                           const std::string& file_name);

    CheckpointLock(CheckpointLock&&) noexcept = default;
    CheckpointLock& operator=(CheckpointLock&&) noexcept = default;
    // Removes the lock file while still holding it, so that nothing is left beside a removed checkpoint.
    ~CheckpointLock();

  private:
    CheckpointLock(std::filesystem::path path, platform::UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}

    std::filesystem::path path_;
    platform::UniqueFd fd_;
};

// "<name>_checkpoint.json" gives "<name>_checkpoint.lock".
std::filesystem::path checkpoint_lock_path(const std::filesystem::path& checkpoint_path);

}  // namespace calyvex::calendar_engine::pipeline
