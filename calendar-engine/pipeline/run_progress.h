// A run's progress lines on stderr and its pause file.

#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

namespace calyvex::calendar_engine::pipeline {

// How often a paused run looks whether it may go on, and the longest a run goes without a look while it writes.
inline constexpr std::chrono::milliseconds PAUSE_POLL{250};

// True when anything exists at the pause path (lstat, links not followed). An empty path is never paused.
bool pause_requested(const std::string& pause_path);

// The shortest time between two throttled progress lines: at most about 20 a second.
inline constexpr std::chrono::milliseconds PROGRESS_LINE_INTERVAL{50};

// The PROGRESS lines of a run on standard error, "PROGRESS:<current>:<total>:<message>", and its pause file: the one
// hold of every run that a pause file can stop (convert, send). Its lines may come from any thread.
class RunProgress {
  public:
    RunProgress(int stderr_fd, int total, std::string pause_path,
                std::chrono::steady_clock::duration line_interval = PROGRESS_LINE_INTERVAL);

    // One line, whenever it is asked for. False once standard error is gone; the run then ends quietly.
    bool line(int current, const std::string& message);
    // A convert run's lines.
    bool starting();
    // After each item: at most about 20 lines a second, and always after the last.
    bool converted(int done);
    // While one item is being made, from the thread that makes it: the same line as after an item, throttled alike,
    // and none while the run is held. A closed standard error is left for the run's own next line to find.
    void converting(int done);
    bool finishing();

    // While the pause file exists: `on_pause` once (a convert run writes its checkpoint), "Paused" once, a look every
    // PAUSE_POLL, and "Resumed" when the file is gone. Returns at once when nothing is there.
    bool hold_while_paused(int done, const std::function<void()>& on_pause = {});

  private:
    // The line unless another was printed less than the interval ago; true when nothing was printed.
    bool throttled_line(int current, const std::string& message);

    int fd_;
    int total_;
    std::string pause_path_;
    std::chrono::steady_clock::duration line_interval_;
    std::mutex mutex_;  // guards the two below and keeps lines whole
    std::chrono::steady_clock::time_point last_line_{};
    bool held_ = false;
};

}  // namespace calyvex::calendar_engine::pipeline
