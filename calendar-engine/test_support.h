#pragma once

// Helpers shared by the engine's tests only.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace calyvex::calendar_engine::testing {

// A scratch folder removed at the end of the test.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "calyvex-engine-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes the bytes to a file of that name in the folder and gives its path.
    std::string write(const std::string& name, const std::string& bytes) const { return write_at(path_ / name, bytes); }
    // Writes the bytes to a file at the path and gives it.
    static std::string write_at(const std::filesystem::path& file, const std::string& bytes) {
        std::ofstream out(file, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file.string();
    }

  private:
    std::filesystem::path path_;
};

// Joins lines with CRLF, as calendar files usually end them.
// A file of the shared corpus of real calendars, by its path below corpus/.
inline std::filesystem::path corpus_file(const std::string& relative) {
    const char* shared = std::getenv("CALYVEX_SHARED_DIR");
    std::filesystem::path root =
        shared != nullptr ? std::filesystem::path(shared) : std::filesystem::path(CALYVEX_SOURCE_DIR) / ".." / "shared";
    return root / "corpus" / relative;
}

inline std::string crlf(std::initializer_list<std::string> lines) {
    std::string out;
    for (const auto& line : lines) {
        out += line + "\r\n";
    }
    return out;
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline std::string engine_path() {
    return std::string(CALYVEX_BIN_DIR) + "/calyvexEngine";
}

// The inherited environment with the extra entries ("NAME=value"): an extra entry replaces the inherited one of its
// name, and a later extra one an earlier one, since getenv would find the first.
inline std::vector<std::string> environment_with(const std::vector<std::string>& extra_env) {
    const auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=') + 1); };
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::ranges::none_of(extra_env,
                                 [&](const std::string& extra) { return name_of(extra) == name_of(*entry); })) {
            entries.emplace_back(*entry);
        }
    }
    for (auto extra = extra_env.begin(); extra != extra_env.end(); ++extra) {
        if (std::ranges::none_of(std::next(extra), extra_env.end(),
                                 [&](const std::string& later) { return name_of(later) == name_of(*extra); })) {
            entries.push_back(*extra);
        }
    }
    return entries;
}

// Starts argv[0] with the environment and the streams that `actions` sets, SIGPIPE at its default as the shell
// starts the engine: run_program ignores it here, and an ignored signal would stay ignored through exec.
inline std::optional<pid_t> spawn_child(std::vector<std::string> argv, std::vector<std::string> env,
                                        const posix_spawn_file_actions_t& actions) {
    const auto pointers_into = [](std::vector<std::string>& strings) {
        std::vector<char*> pointers;
        for (auto& text : strings) {
            pointers.push_back(text.data());
        }
        pointers.push_back(nullptr);
        return pointers;
    };
    const auto argv_pointers = pointers_into(argv);
    const auto env_pointers = pointers_into(env);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &pipe_only);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, argv_pointers.data(), env_pointers.data());
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        return std::nullopt;
    }
    return pid;
}

inline int exit_code_of(int wait_status) {
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

// What a child process left behind.
struct ChildRun {
    int exit_code = -1;  // 128 + signal for a killed child
    pid_t pid = 0;       // the child's process id, known while it runs
    std::string out;
    std::string err;
    std::chrono::milliseconds took{0};  // from the spawn to the end of the wait
};

struct RunOptions {
    std::vector<std::string> extra_env{};  // "NAME=value", as environment_with takes them
    // Written on stdin while the streams are read, then stdin is closed; without it, stdin is /dev/null.
    std::optional<std::string> input{};
    // Closes the reading end of stderr at once, as a reader that went away would.
    bool close_stderr_early = false;
    // Called before each wait for output with what the child wrote so far; a wait lasts `round_interval` at most
    // then, so that the hook runs even while the child is silent.
    std::function<void(const ChildRun& so_far)> each_round{};
    std::chrono::milliseconds round_interval{50};
};

// Runs a program with the arguments to its end and collects both streams, reading them as they come so that a child
// that writes much never blocks on a full pipe.
inline ChildRun run_program(const std::string& program, const std::vector<std::string>& arguments,
                            const RunOptions& options = {}) {
    int in_pipe[2] = {-1, -1};
    int out_pipe[2];
    int err_pipe[2];
    if ((options.input && pipe2(in_pipe, O_CLOEXEC) != 0) || pipe2(out_pipe, O_CLOEXEC) != 0 ||
        pipe2(err_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.input) {
        posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const auto started = std::chrono::steady_clock::now();
    const std::optional<pid_t> pid = spawn_child(argv, environment_with(options.extra_env), actions);
    posix_spawn_file_actions_destroy(&actions);
    const auto close_open = [](std::initializer_list<int> fds) {
        for (const int fd : fds) {
            if (fd >= 0) {
                close(fd);
            }
        }
    };
    close_open({in_pipe[0], out_pipe[1], err_pipe[1]});
    if (!pid) {
        close_open({in_pipe[1], out_pipe[0], err_pipe[0]});
        throw std::runtime_error("spawn failed: " + program);
    }
    if (options.close_stderr_early) {
        close(err_pipe[0]);
        err_pipe[0] = -1;
    }
    const std::string_view input = options.input ? std::string_view(*options.input) : std::string_view();
    if (options.input) {
        // A child may quit before it has read everything; the write must then fail rather than end the test.
        signal(SIGPIPE, SIG_IGN);
        fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
        if (input.empty()) {
            close(in_pipe[1]);
            in_pipe[1] = -1;
        }
    }
    ChildRun run;
    run.pid = *pid;
    pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_pipe[1], POLLOUT, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    std::size_t written = 0;
    char buffer[65536];
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (options.each_round) {
            options.each_round(run);
        }
        if (poll(fds, 3, options.each_round ? static_cast<int>(options.round_interval.count()) : -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
            } else {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            }
        }
        if (fds[2].fd >= 0 && fds[2].revents != 0) {
            const ssize_t put = write(fds[2].fd, input.data() + written, input.size() - written);
            if (put > 0) {
                written += static_cast<std::size_t>(put);
            }
            if ((put < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
                close(fds[2].fd);
                fds[2].fd = -1;
            }
        }
    }
    // A child that closed its output before it read all its input.
    close_open({fds[2].fd});
    int status = 0;
    waitpid(*pid, &status, 0);
    run.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    run.exit_code = exit_code_of(status);
    return run;
}

}  // namespace calyvex::calendar_engine::testing
