/*
 * Spawns the engine with "--json -", writes one request line to its stdin, collects stdout and
 * stderr until both pipes close, then waits for its exit status. Before each poll it snapshots the
 * command line of every process in /proc and calls the optional callback with the stderr so far,
 * so a test can check what any process was started with and act while the engine runs. The child's
 * environment is the caller's own, with each extra entry replacing any inherited one of the same
 * name.
 */
#pragma once

// Runs the built engine on one --json request written on its standard input, as the shell does, and watches every
// process's command line while it runs.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "calendar-engine/commands/convert_test_support.h"

namespace calyvex::calendar_engine::testing {

struct RequestRun {
    // Stays -1 only until run_engine_request sets it from the wait status.
    int exit_code = -1;
    std::string out;
    std::string err;
    // Every command line seen in /proc while the engine ran, joined, NULs as blanks.
    std::string command_lines;
};

// Only /proc entries whose name starts with a digit are taken as process directories; each
// cmdline's NUL separators become blanks, one process per line.
inline std::string all_command_lines() {
    std::string seen;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return seen;
    }
    while (dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
            continue;
        }
        std::string line = read_file(std::string("/proc/") + entry->d_name + "/cmdline");
        for (char& c : line) {
            c = c == '\0' ? ' ' : c;
        }
        seen += line + "\n";
    }
    closedir(proc);
    return seen;
}

// `while_running` is called about every 50 ms with the stderr read so far, until the engine ends.
inline RequestRun run_engine_request(const std::string& request, const std::vector<std::string>& extra_env,
                                     const std::function<void(const std::string& err)>& while_running = {}) {
    int in_pipe[2];
    int out_pipe[2];
    int err_pipe[2];
    // O_CLOEXEC keeps every pipe end out of the child except the copies dup2 places on 0, 1 and 2,
    // which do not inherit the flag, so the child holds no stray write end.
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    std::vector<std::string> args{engine_path(), "--json", "-"};
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    // An extra entry replaces the inherited one of its name (the last of several wins), since getenv finds the first.
    std::vector<std::string> env_strings;
    // The name keeps its '=', so "PATH=" never matches "PATHX="; an entry with no '=' gives npos +
    // 1, which is 0, and so an empty name.
    const auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=') + 1); };
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string name = name_of(*entry);
        if (std::none_of(extra_env.begin(), extra_env.end(), [&](const auto& e) { return name_of(e) == name; })) {
            env_strings.emplace_back(*entry);
        }
    }
    // Walking extra_env backwards and skipping names already added keeps the last of duplicates:
    // with {"A=1","A=2"}, "A=2" goes in first and "A=1" is skipped.
    for (auto extra = extra_env.rbegin(); extra != extra_env.rend(); ++extra) {
        if (std::none_of(env_strings.begin(), env_strings.end(),
                         [&](const auto& e) { return name_of(e) == name_of(*extra); })) {
            env_strings.push_back(*extra);
        }
    }
    std::vector<char*> envp;
    for (auto& entry : env_strings) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's ends at once; its own copies of the write ends would otherwise
    // keep the reads below from ever seeing end of file.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (spawned != 0) {
        throw std::runtime_error("spawn failed");
    }
    const std::string line = request + "\n";
    if (write(in_pipe[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        throw std::runtime_error("request not written");
    }
    // Closing stdin after the single line lets the engine read end of file right after the
    // request.
    close(in_pipe[1]);
    RequestRun run;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    char buffer[65536];
    // Runs until both pipes have closed; the 50 ms poll timeout sets the pace of snapshots and
    // callbacks, and EINTR only starts another round.
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        run.command_lines += all_command_lines();
        if (while_running) {
            while_running(run.err);
        }
        if (poll(fds, 2, 50) < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // An entry whose fd is -1 is ignored by poll and skipped here.
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            // End of file or a read error closes that stream, marking it done for the loop
            // condition.
            if (got <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
            } else {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A death by signal becomes 128 plus the signal number, as shells report it: SIGKILL (9) gives
    // 137.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

}  // namespace calyvex::calendar_engine::testing
