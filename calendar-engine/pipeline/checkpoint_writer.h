// Writes a single-file run's regular checkpoints on a thread of its own, each after the
// bytes it counts are on the disk.

#pragma once

#include <condition_variable>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "calendar-engine/pipeline/checkpoint.h"

namespace calyvex::calendar_engine::pipeline {

// Writes a single-file run's regular checkpoints on a thread of its own, so that the item loop never waits for the
// disk. A checkpoint is handed over with the descriptor of the output, whose bytes up to the recorded length are
// already written: the thread flushes that file to the disk first and only then writes the checkpoint, so a
// checkpoint never counts bytes that a crash could lose. The output only grows meanwhile, past the recorded length,
// which a resume cuts off. A checkpoint handed over while the disk is still busy with the one before replaces any
// that has not started, so a slow disk means fewer checkpoints, not a slower run.
class CheckpointWriter {
  public:
    explicit CheckpointWriter(std::filesystem::path checkpoint_path);
    ~CheckpointWriter();
    CheckpointWriter(const CheckpointWriter&) = delete;
    CheckpointWriter& operator=(const CheckpointWriter&) = delete;

    // Queues the checkpoint of the output `output_name` open at `output_fd`. Fails with the error of an earlier
    // flush of the output, which ends the run.
    std::expected<void, std::string> submit(Checkpoint checkpoint, int output_fd, std::string output_name);
    // Waits until every queued checkpoint is written, before the run writes one itself or closes its output. Fails as
    // submit does; checkpoint files that could not be written are listed in `warnings` for the log.
    std::expected<void, std::string> wait(std::vector<std::string>& warnings);

  private:
    struct Job {
        Checkpoint checkpoint;
        int output_fd = -1;
        std::string output_name;
    };
    void run();

    std::filesystem::path checkpoint_path_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Job> queued_;
    bool busy_ = false;
    bool stopping_ = false;
    std::string output_error_;
    std::vector<std::string> warnings_;
    std::thread thread_;
};

}  // namespace calyvex::calendar_engine::pipeline
