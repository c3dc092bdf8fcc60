/*
 * Writes a run's PROGRESS lines to standard error under one mutex and holds the run while its
 * pause file exists. Every printed line stamps last_line_, which throttled_line compares with the
 * interval. held_, set only by hold_while_paused, silences throttled lines from any thread between
 * "Paused" and "Resumed".
 */
#include "calendar-engine/pipeline/run_progress.h"

#include <sys/stat.h>

#include <thread>

#include "calendar-engine/output.h"

namespace calyvex::calendar_engine::pipeline {

bool pause_requested(const std::string& pause_path) {
    struct stat info {};
    return !pause_path.empty() && lstat(pause_path.c_str(), &info) == 0;
}

RunProgress::RunProgress(int stderr_fd, int total, std::string pause_path,
                         std::chrono::steady_clock::duration line_interval)
    : fd_(stderr_fd), total_(total), pause_path_(std::move(pause_path)), line_interval_(line_interval) {}

bool RunProgress::line(int current, const std::string& message) {
    const std::lock_guard lock(mutex_);
    last_line_ = std::chrono::steady_clock::now();
    return write_line(fd_, "PROGRESS:" + std::to_string(current) + ":" + std::to_string(total_) + ":" + message);
}

bool RunProgress::throttled_line(int current, const std::string& message) {
    {
        const std::lock_guard lock(mutex_);
        if (held_ || std::chrono::steady_clock::now() - last_line_ < line_interval_) {
            return true;
        }
    }
    return line(current, message);
}

bool RunProgress::starting() {
    return line(0, "Starting");
}

bool RunProgress::converted(int done) {
    // With total 3, converted(1) and converted(2) may be skipped by the throttle, but converted(3)
    // always prints, so the shell sees the final count.
    return done < total_ ? throttled_line(done, "Converting") : line(done, "Converting");
}

void RunProgress::converting(int done) {
    throttled_line(done, "Converting");
}

bool RunProgress::finishing() {
    return line(total_, "Finishing");
}

bool RunProgress::hold_while_paused(int done, const std::function<void()>& on_pause) {
    if (!pause_requested(pause_path_)) {
        return true;
    }
    const auto hold = [this](bool held) {
        const std::lock_guard lock(mutex_);
        held_ = held;
    };
    // held_ is set before on_pause runs, so a converting line from a worker thread during the
    // pause prints nothing.
    hold(true);
    if (on_pause) {
        on_pause();
    }
    if (!line(done, "Paused")) {
        return false;
    }
    // Polls every PAUSE_POLL until the file is gone; held_ stays true throughout.
    while (pause_requested(pause_path_)) {
        std::this_thread::sleep_for(PAUSE_POLL);
    }
    hold(false);
    return line(done, "Resumed");
}

}  // namespace calyvex::calendar_engine::pipeline
