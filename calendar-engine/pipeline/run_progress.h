// A run's progress lines on stderr and its pause file.

#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace calyvex::calendar_engine::pipeline {

// How often a paused run looks whether it may go on, and the longest a run goes without a look while it writes.
inline constexpr std::chrono::milliseconds PAUSE_POLL{250};

// True when anything exists at the pause path (lstat, links not followed). An empty path is never paused.
bool pause_requested(const std::string& pause_path);

// The PROGRESS lines of a run on standard error, "PROGRESS:<current>:<total>:<message>", and its pause file: the one
// hold of every run that a pause file can stop (convert, send).
class RunProgress {
  public:
    RunProgress(int stderr_fd, int total, std::string pause_path);

    // One line, whenever it is asked for. False once standard error is gone; the run then ends quietly.
    bool line(int current, const std::string& message);
    // A convert run's lines.
    bool starting();
    // After each item: at most about 20 lines a second, and always after the last.
    bool converted(int done);
    bool finishing();

    // While the pause file exists: `on_pause` once (a convert run writes its checkpoint), "Paused" once, a look every
    // PAUSE_POLL, and "Resumed" when the file is gone. Returns at once when nothing is there.
    bool hold_while_paused(int done, const std::function<void()>& on_pause = {});

  private:
    int fd_;
    int total_;
    std::string pause_path_;
    std::chrono::steady_clock::time_point last_line_{};
};

}  // namespace calyvex::calendar_engine::pipeline
