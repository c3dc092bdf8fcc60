#pragma once

// Helpers shared by the convert and merge tests: the real engine run as a child, the corpus, and the independent
// readers under Debian's own Python.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "calendar-engine/commands/testdata/named_zones.h"
#include "calendar-engine/test_support.h"
#include "platform/unique_fd.h"

namespace calyvex::calendar_engine::testing {

inline std::string testdata_file(const std::string& name) {
    return std::string(CALYVEX_SOURCE_DIR) + "/calendar-engine/commands/testdata/" + name;
}

// The option pairs the interface sends with its default settings, with some values replaced.
inline std::vector<std::string> option_pairs(const std::map<std::string, std::string>& overrides = {}) {
    std::map<std::string, std::string> values = {
        {"--create-single-pdf-per-folder", "false"},
        {"--date-filter-enabled", "false"},
        {"--end-date", "null"},
        {"--folder-filter-enabled", "false"},
        {"--folder-name", ""},
        {"--include-attachments", "true"},
        {"--max-pst-size", ""},
        {"--migrate-without-attachments", "false"},
        {"--remove-duplicate-messages", "false"},
        {"--resume", "false"},
        {"--save-attachments-separately", "false"},
        {"--split-by-folder", "false"},
        {"--split-resultant-pst", "false"},
        {"--start-date", "null"},
    };
    for (const auto& [flag, value] : overrides) {
        values[flag] = value;
    }
    std::vector<std::string> pairs;
    for (const auto& [flag, value] : values) {
        pairs.push_back(flag);
        pairs.push_back(value);
    }
    return pairs;
}

inline std::vector<std::string> convert_arguments(const std::string& input, const std::string& format,
                                                  const std::string& out_dir, const std::string& pause_path = "",
                                                  const std::map<std::string, std::string>& overrides = {},
                                                  const std::string& item_id = "all") {
    std::vector<std::string> arguments{"convert", input, format, out_dir, item_id, "--pause-file", pause_path};
    for (auto& value : option_pairs(overrides)) {
        arguments.push_back(std::move(value));
    }
    return arguments;
}

// The environment of every engine run in these tests: a private application-data root and UTC as local time.
inline std::vector<std::string> engine_env(const std::filesystem::path& appdata) {
    return {"APPDATA=" + appdata.string(), "TZ=UTC"};
}

inline ChildRun run_engine(const std::vector<std::string>& arguments, const std::filesystem::path& appdata) {
    return run_program(engine_path(), arguments, {.extra_env = engine_env(appdata)});
}

// The engine run under strace with these options, for tests that inject a failure or a kill at one system call.
inline ChildRun run_engine_under_strace(const std::filesystem::path& appdata,
                                        const std::vector<std::string>& strace_options,
                                        const std::vector<std::string>& arguments) {
    std::vector<std::string> all{"-f", "-qq"};
    all.insert(all.end(), strace_options.begin(), strace_options.end());
    all.push_back(engine_path());
    all.insert(all.end(), arguments.begin(), arguments.end());
    // The leak check of a sanitized build cannot run under a tracer.
    std::vector<std::string> env = engine_env(appdata);
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
    return run_program("/usr/bin/strace", all, {.extra_env = env});
}

inline nlohmann::json answer_of(const ChildRun& run) {
    return nlohmann::json::parse(run.out, nullptr, false);
}

// Debian's interpreter: another python3 may come first in PATH, and it cannot import Debian's modules.
inline ChildRun run_python(const std::vector<std::string>& arguments) {
    return run_program("/usr/bin/python3", arguments, {.extra_env = {"TZ=UTC"}});
}

// read_back.py: the output read by Python's own readers and compared with the inputs.
inline ChildRun read_back(const std::string& format, const std::string& output, const std::vector<std::string>& inputs,
                          const std::vector<std::string>& extra = {}) {
    std::vector<std::string> arguments{testdata_file("read_back.py"), format, output};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return run_python(arguments);
}

// An engine run whose standard error is read line by line while it runs, for the kill and pause tests. Its standard
// output goes to `answer_path` when one is given; `tracer` (strace and its options) runs the engine when given.
class StreamingEngine {
  public:
    StreamingEngine(const std::vector<std::string>& arguments, const std::filesystem::path& appdata,
                    const std::filesystem::path& answer_path = {}, const std::vector<std::string>& tracer = {})
        : traced_(!tracer.empty()) {
        int err_pipe[2];
        if (pipe2(err_pipe, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, answer_path.empty() ? "/dev/null" : answer_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
        std::vector<std::string> argv = tracer;
        argv.push_back(engine_path());
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const std::optional<pid_t> pid = spawn_child(argv, environment_with(engine_env(appdata)), actions);
        posix_spawn_file_actions_destroy(&actions);
        close(err_pipe[1]);
        if (!pid) {
            close(err_pipe[0]);
            throw std::runtime_error("spawn failed");
        }
        pid_ = *pid;
        err_fd_ = err_pipe[0];
    }
    ~StreamingEngine() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(err_fd_);
    }

    // The next stderr line, or nullopt at the end of the stream or after the timeout.
    std::optional<std::string> next_line(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return std::nullopt;
            }
            pollfd waiting{err_fd_, POLLIN, 0};
            if (poll(&waiting, 1, static_cast<int>(left.count())) <= 0) {
                return std::nullopt;
            }
            char chunk[4096];
            ssize_t got = read(err_fd_, chunk, sizeof chunk);
            if (got <= 0) {
                return std::nullopt;
            }
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }

    // Kills the run and returns once it has ended, its files closed and its locks let go, so that the next run of
    // the test meets none of them.
    void kill_now() {
        // A tracer killed alone would let its engine go on untraced: the engine goes first. The engine is the
        // tracer's child, not ours, so its end is waited for through a pidfd: a SIGKILL is only delivered at once,
        // and a loaded machine can take a while to tear down its threads.
        std::vector<platform::UniqueFd> engine_exits;
        if (traced_ && pid_ > 0) {
            std::ifstream children("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
            for (pid_t child = 0; children >> child;) {
                engine_exits.emplace_back(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
                kill(child, SIGKILL);
            }
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        for (const platform::UniqueFd& exit : engine_exits) {
            if (exit.valid()) {
                pollfd ended{exit.get(), POLLIN, 0};
                (void)poll(&ended, 1, 30'000);  // a bound on a hang
            }
        }
    }

    // Stops the run where it stands (SIGSTOP) and waits until it has stopped, so that a test acts at a point of the
    // run that nothing moves on from until go_on(). False when the run had already ended.
    bool suspend() {
        // kill(-1, …) would reach every process the user may signal.
        if (pid_ <= 0) {
            return false;
        }
        kill(pid_, SIGSTOP);
        int status = 0;
        if (waitpid(pid_, &status, WUNTRACED) != pid_ || !WIFSTOPPED(status)) {
            pid_ = -1;
            return false;
        }
        return true;
    }
    void go_on() {
        if (pid_ > 0) {
            kill(pid_, SIGCONT);
        }
    }

    // Closes the reading end of standard error, as a shell that went away does.
    void close_errors() {
        close(err_fd_);
        err_fd_ = -1;
    }

    // The exit code when the run has already ended, else -1 (and the run goes on).
    int try_wait() {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) {
            return -1;
        }
        pid_ = -1;
        return exit_code_of(status);
    }

    // Waits for the end of the run and gives its exit code.
    int wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return exit_code_of(status);
    }

  private:
    bool traced_ = false;
    pid_t pid_ = -1;
    int err_fd_ = -1;
    std::string buffer_;
};

// The files below a folder that a user sees (no hidden temporaries), by their path relative to it, with their bytes.
inline std::map<std::string, std::string> visible_files(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    if (!std::filesystem::exists(folder)) {
        return files;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && !entry.path().filename().string().starts_with(".")) {
            files[std::filesystem::relative(entry.path(), folder).string()] = read_file(entry.path());
        }
    }
    return files;
}

// Reads the run's lines up to its "Paused" line: from then on it holds until its pause file goes.
inline void wait_until_paused(StreamingEngine& run) {
    while (auto line = run.next_line()) {
        if (line->ends_with(":Paused")) {
            return;
        }
    }
}

}  // namespace calyvex::calendar_engine::testing
