#pragma once

// Helpers of the request tests: the engine run as the shell runs it (the request on stdin), with the process list
// watched meanwhile, and a loopback token endpoint with certificates from a CA made for the test.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "calendar-engine/test_support.h"

namespace calyvex::calendar_engine::testing {

struct EngineRun {
    int exit_code = -1;
    std::string out;
    std::string err;
    std::set<std::string> command_lines;  // every process's, sampled while the engine ran (when asked)
    std::chrono::milliseconds took{0};
};

inline std::string engine_path() {
    return std::string(CALYVEX_BIN_DIR) + "/calyvexEngine";
}

// Every process's command line, its NUL separators as blanks.
inline void sample_command_lines(std::set<std::string>& into) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::string line = read_file(entry.path() / "cmdline");
        for (char& c : line) {
            c = c == '\0' ? ' ' : c;
        }
        if (!line.empty()) {
            into.insert(line);
        }
    }
}

// Runs the engine with the arguments and extra environment entries, writes `input` on its stdin and closes it, and
// collects both streams; with `watch_processes`, samples the process list every few milliseconds until it exits.
inline EngineRun run_engine(const std::vector<std::string>& arguments, const std::string& input,
                            const std::vector<std::string>& extra_env, bool watch_processes = false) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    std::vector<std::string> args{engine_path()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    // An extra entry replaces the inherited one of its name (this machine sets SSL_CERT_FILE, for one).
    std::vector<std::string> env_strings(extra_env);
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view inherited(*entry);
        const auto same_name = [&](const std::string& extra) {
            return extra.substr(0, extra.find('=') + 1) == inherited.substr(0, inherited.find('=') + 1);
        };
        if (std::ranges::none_of(extra_env, same_name)) {
            env_strings.emplace_back(inherited);
        }
    }
    std::vector<char*> envp;
    for (auto& entry : env_strings) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (spawned != 0) {
        throw std::runtime_error("spawn failed");
    }
    EngineRun run;
    // The request fits the pipe's buffer in every test but the oversized one, which the engine reads while we write.
    signal(SIGPIPE, SIG_IGN);
    for (std::size_t written = 0; written < input.size();) {
        const ssize_t put = write(in_pipe[1], input.data() + written, input.size() - written);
        if (put <= 0) {
            break;
        }
        written += static_cast<std::size_t>(put);
    }
    close(in_pipe[1]);
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    char buffer[65536];
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (watch_processes) {
            sample_command_lines(run.command_lines);
        }
        if (poll(fds, 2, watch_processes ? 5 : -1) < 0) {
            continue;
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
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// A CA made for the test, a server certificate it signed, and a second CA that signed nothing the server shows.
class TestCertificates {
  public:
    // `hosts` is the certificate's subjectAltName, for example "DNS:localhost,IP:127.0.0.1".
    TestCertificates(const std::filesystem::path& folder, const std::string& hosts) : folder_(folder) {
        make_ca("ca");
        make_ca("other-ca");
        const std::string ext = write("server.ext", "subjectAltName=" + hosts + "\n");
        openssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout",
                 path("server.key"), "-out", path("server.csr")});
        openssl({"x509", "-req", "-in", path("server.csr"), "-CA", ca_file(), "-CAkey", path("ca.key"),
                 "-CAcreateserial", "-days", "2", "-extfile", ext, "-out", path("server.crt")});
    }
    std::string ca_file() const { return path("ca.crt"); }
    std::string other_ca_file() const { return path("other-ca.crt"); }
    std::string certificate() const { return path("server.crt"); }
    std::string key() const { return path("server.key"); }

  private:
    std::string path(const std::string& name) const { return (folder_ / name).string(); }
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(folder_ / name) << text;
        return path(name);
    }
    void make_ca(const std::string& name) const {
        openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Calyvex test " + name,
                 "-keyout", path(name + ".key"), "-out", path(name + ".crt")});
    }
    static void openssl(const std::vector<std::string>& arguments) {
        const ChildRun run = run_program("/usr/bin/openssl", arguments);
        if (run.exit_code != 0) {
            throw std::runtime_error("openssl failed: " + run.err);
        }
    }

    std::filesystem::path folder_;
};

// The loopback token endpoint of testdata/token_server.py, stopped when the object goes.
class TokenServer {
  public:
    // HTTPS with the certificate and key; plain HTTP when both are empty.
    TokenServer(const std::filesystem::path& folder, const std::string& certificate, const std::string& key)
        : record_((folder / "requests.jsonl").string()) {
        int out_pipe[2];
        if (pipe2(out_pipe, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
        std::vector<std::string> args{
            "/usr/bin/python3", std::string(CALYVEX_SOURCE_DIR) + "/calendar-engine/requests/testdata/token_server.py",
            record_};
        if (!certificate.empty()) {
            args.push_back(certificate);
            args.push_back(key);
        }
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out_pipe[1]);
        if (spawned != 0) {
            close(out_pipe[0]);
            throw std::runtime_error("cannot start the token server");
        }
        std::string line;
        char c = 0;
        while (read(out_pipe[0], &c, 1) == 1 && c != '\n') {
            line += c;
        }
        close(out_pipe[0]);
        port_ = std::atoi(line.c_str());
        if (port_ <= 0) {
            throw std::runtime_error("the token server gave no port");
        }
    }
    ~TokenServer() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    TokenServer(const TokenServer&) = delete;
    TokenServer& operator=(const TokenServer&) = delete;

    int port() const { return port_; }

    // One JSON object per request received: path, accept, content_type, body.
    std::vector<nlohmann::json> received() const {
        std::vector<nlohmann::json> requests;
        std::ifstream in(record_);
        for (std::string line; std::getline(in, line);) {
            requests.push_back(nlohmann::json::parse(line));
        }
        return requests;
    }

  private:
    std::string record_;
    pid_t pid_ = 0;
    int port_ = 0;
};

}  // namespace calyvex::calendar_engine::testing
