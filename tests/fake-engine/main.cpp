// Follows a script of output lines, pauses, exit codes and signals, and records what it was started with, for the
// shell's tests. The directives are listed in README.md beside this file.
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        if (next == 'n') {
            out += '\n';
        } else if (next == 'r') {
            out += '\r';
        } else if (next == 't') {
            out += '\t';
        } else if (next == 'x' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += next;
        }
    }
    return out;
}

void write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0)
            std::exit(1);
        done += static_cast<std::size_t>(put);
    }
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_stdin() {
    std::string bytes;
    char buffer[65536];
    ssize_t got;
    while ((got = ::read(STDIN_FILENO, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<std::size_t>(got));
    return bytes;
}

std::string open_descriptors() {
    std::string list;
    DIR* dir = ::opendir("/proc/self/fd");
    const int own = ::dirfd(dir);
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own)
            continue;
        list += std::string(list.empty() ? "" : " ") + entry->d_name;
    }
    ::closedir(dir);
    return list;
}

void record(const std::string& prefix, int argc, char** argv) {
    std::string args;
    for (int i = 1; i < argc; ++i)
        args += std::string(argv[i]) + '\0';
    write_file(prefix + ".argv", args);
    write_file(prefix + ".stdin", read_stdin());
    write_file(prefix + ".fds", open_descriptors());
    write_file(prefix + ".pgrp", ::getpgrp() == ::getpid() ? "own" : "shared");
}

// Answers service requests line by line as the engine's service mode does, for the two commands the shell sends:
// "ping" with a heartbeat line, "exit" with its response and the end of the process. Every request line is appended
// to FILE first, when one is named. The end of the input ends the process too.
void serve(const std::string& file) {
    std::string pending;
    char buffer[4096];
    for (;;) {
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string request = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!file.empty())
                std::ofstream(file, std::ios::app | std::ios::binary) << request << '\n';
            if (request.find("\"command\":\"exit\"") != std::string::npos) {
                write_all(STDOUT_FILENO, "{\"id\":\"exit\",\"success\":true,\"data\":null,\"error\":null}\n");
                std::exit(0);
            }
            if (request.find("\"command\":\"ping\"") != std::string::npos) {
                write_all(STDOUT_FILENO, "{\"Status\":\"OK\"}\n");
                continue;
            }
            // Other commands are answered by id: "ok" succeeds with its name as data, every other one fails.
            const std::size_t id_at = request.find("\"id\":\"");
            if (id_at == std::string::npos)
                continue;
            const std::size_t id_end = request.find('"', id_at + 6);
            const std::string id = request.substr(id_at + 6, id_end - id_at - 6);
            if (request.find("\"command\":\"ok\"") != std::string::npos)
                write_all(STDOUT_FILENO, "{\"id\":\"" + id + "\",\"success\":true,\"data\":\"ok\",\"error\":null}\n");
            else
                write_all(STDOUT_FILENO, "[\"" + id + "\",false,null,\"Unknown command\"]\n");
        }
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0)
            std::exit(0);
        pending.append(buffer, static_cast<std::size_t>(got));
    }
}

void run(const std::string& line, int argc, char** argv) {
    const std::size_t blank = line.find(' ');
    const std::string word = line.substr(0, blank);
    const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (word == "out" || word == "err") {
        write_all(word == "out" ? STDOUT_FILENO : STDERR_FILENO, unescape(rest) + "\n");
    } else if (word == "out-raw" || word == "err-raw") {
        write_all(word == "out-raw" ? STDOUT_FILENO : STDERR_FILENO, unescape(rest));
    } else if (word == "repeat") {
        const std::size_t split = rest.find(' ');
        const int times = std::stoi(rest.substr(0, split));
        const std::string directive = rest.substr(split + 1);
        for (int i = 0; i < times; ++i) {
            std::string expanded = directive;
            for (std::size_t at; (at = expanded.find("{i}")) != std::string::npos;) {
                expanded.replace(at, 3, std::to_string(i));
            }
            run(expanded, argc, argv);
        }
    } else if (word == "sleep") {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(rest)));
    } else if (word == "record") {
        record(rest, argc, argv);
    } else if (word == "wait-for") {
        while (::access(rest.c_str(), F_OK) != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } else if (word == "serve") {
        serve(rest);
    } else if (word == "close-out") {
        ::close(STDOUT_FILENO);
    } else if (word == "hang") {
        for (;;)
            ::pause();
    } else if (word == "signal") {
        std::raise(std::stoi(rest));
    } else if (word == "exit") {
        std::exit(std::stoi(rest));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* script_path = std::getenv("CALYVEX_FAKE_ENGINE_SCRIPT");
    std::ifstream script(script_path ? script_path : "");
    if (!script) {
        write_all(STDOUT_FILENO, "{\"Error\":\"fake engine: no script\"}\n");
        return 2;
    }
    // Read whole and closed first, so that a recording of the open descriptors sees only what the shell left open.
    std::vector<std::string> lines;
    for (std::string line; std::getline(script, line);) {
        if (!line.empty())
            lines.push_back(line);
    }
    script.close();
    for (const std::string& line : lines)
        run(line, argc, argv);
    return 0;
}
