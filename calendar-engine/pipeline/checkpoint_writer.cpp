/*
 * Runs one background thread that takes pending checkpoints from a single slot, guarded by one
 * mutex and one condition variable. submit overwrites the slot. run flushes the job's output with
 * fdatasync and only then writes the checkpoint. wait blocks until the slot is empty and no job is
 * in progress. The first flush error sticks in output_error_ and is returned by every later submit
 * and wait, while failed checkpoint writes only become warnings.
 */
#include "calendar-engine/pipeline/checkpoint_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace calyvex::calendar_engine::pipeline {

CheckpointWriter::CheckpointWriter(std::filesystem::path checkpoint_path)
    : checkpoint_path_(std::move(checkpoint_path)), thread_([this] { run(); }) {}

CheckpointWriter::~CheckpointWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

std::expected<void, std::string> CheckpointWriter::submit(Checkpoint checkpoint, int output_fd,
                                                          std::string output_name) {
    {
        std::lock_guard lock(mutex_);
        if (!output_error_.empty()) {
            return std::unexpected(output_error_);
        }
        queued_ = Job{std::move(checkpoint), output_fd, std::move(output_name)};
    }
    changed_.notify_all();
    return {};
}

std::expected<void, std::string> CheckpointWriter::wait(std::vector<std::string>& warnings) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !queued_ && !busy_; });
    warnings.insert(warnings.end(), warnings_.begin(), warnings_.end());
    warnings_.clear();
    if (!output_error_.empty()) {
        return std::unexpected(output_error_);
    }
    return {};
}

void CheckpointWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // When stopping, a job still in the slot is written before the thread returns, because run
        // leaves only once queued_ is empty; so the destructor never drops the last checkpoint.
        changed_.wait(lock, [this] { return queued_ || stopping_; });
        if (!queued_) {
            return;
        }
        Job job = std::move(*queued_);
        queued_.reset();
        busy_ = true;
        // Once a flush has failed, later jobs are taken but not written, so no checkpoint counts
        // bytes after the failure.
        const bool failed_before = !output_error_.empty();
        // The mutex is released for the disk work, so submit can replace the queued job meanwhile
        // and the item loop never waits on the flush.
        lock.unlock();
        std::string output_error;
        std::string warning;
        if (!failed_before) {
            if (fdatasync(job.output_fd) != 0) {
                output_error = "Cannot write " + job.output_name + ": " + std::strerror(errno);
            } else if (auto written = write_checkpoint(checkpoint_path_, job.checkpoint); !written) {
                warning = written.error();
            }
        }
        lock.lock();
        busy_ = false;
        if (!output_error.empty() && output_error_.empty()) {
            output_error_ = std::move(output_error);
        }
        if (!warning.empty()) {
            warnings_.push_back(std::move(warning));
        }
        changed_.notify_all();
    }
}

}  // namespace calyvex::calendar_engine::pipeline
