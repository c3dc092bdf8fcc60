#include "calendar-engine/pipeline/run_progress.h"

#include <sys/stat.h>

#include <thread>

#include "calendar-engine/output.h"

namespace calyvex::calendar_engine::pipeline {
namespace {

constexpr auto LINE_INTERVAL = std::chrono::milliseconds(50);

}  // namespace

bool pause_requested(const std::string& pause_path) {
    struct stat info {};
    return !pause_path.empty() && lstat(pause_path.c_str(), &info) == 0;
}

RunProgress::RunProgress(int stderr_fd, int total, std::string pause_path)
    : fd_(stderr_fd), total_(total), pause_path_(std::move(pause_path)) {}

bool RunProgress::line(int current, const std::string& message) {
    last_line_ = std::chrono::steady_clock::now();
    return write_line(fd_, "PROGRESS:" + std::to_string(current) + ":" + std::to_string(total_) + ":" + message);
}

bool RunProgress::starting() {
    return line(0, "Starting");
}

bool RunProgress::converted(int done) {
    if (done < total_ && std::chrono::steady_clock::now() - last_line_ < LINE_INTERVAL) {
        return true;
    }
    return line(done, "Converting");
}

bool RunProgress::finishing() {
    return line(total_, "Finishing");
}

bool RunProgress::hold_while_paused(int done, const std::function<void()>& on_pause) {
    if (!pause_requested(pause_path_)) {
        return true;
    }
    if (on_pause) {
        on_pause();
    }
    if (!line(done, "Paused")) {
        return false;
    }
    while (pause_requested(pause_path_)) {
        std::this_thread::sleep_for(PAUSE_POLL);
    }
    return line(done, "Resumed");
}

}  // namespace calyvex::calendar_engine::pipeline
