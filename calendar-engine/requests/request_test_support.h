#pragma once

// The built engine run on a request as the shell runs it, the request written on its standard input, with every
// process's command line sampled meanwhile when asked: a secret must never stand on one.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "calendar-engine/test_support.h"

namespace calyvex::calendar_engine::testing {

struct EngineRun : ChildRun {
    std::set<std::string> command_lines;  // every process's, sampled while the engine ran (when asked)

    bool seen_on_a_command_line(std::string_view text) const {
        return std::ranges::any_of(command_lines,
                                   [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
};

enum class WatchProcesses : bool { no, yes };

// Often enough to see a run that lasts only a few milliseconds.
inline constexpr std::chrono::milliseconds PROCESS_SAMPLE_INTERVAL{5};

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

// Waits until the child's own command line shows in /proc. posix_spawn returns once the child has left the parent's
// memory, but the kernel sets the new program's argument area a moment later; until then the line reads empty, and
// a child that ends quickly could be missed altogether. The bound is on a hang, not on the machine's speed.
inline void wait_for_command_line(pid_t pid) {
    const auto path = std::filesystem::path("/proc") / std::to_string(pid) / "cmdline";
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (read_file(path).empty() && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Runs the engine with the arguments and extra environment entries, `input` on its stdin. `while_running` is
// called each round until the engine ends, with what it wrote so far.
inline EngineRun run_engine_with_input(const std::vector<std::string>& arguments, const std::string& input,
                                       const std::vector<std::string>& extra_env,
                                       WatchProcesses watch = WatchProcesses::no,
                                       const std::function<void(const ChildRun& so_far)>& while_running = {}) {
    EngineRun run;
    RunOptions options{.extra_env = extra_env, .input = input};
    if (watch == WatchProcesses::yes) {
        options.round_interval = PROCESS_SAMPLE_INTERVAL;
    }
    if (watch == WatchProcesses::yes || while_running) {
        // The first round comes before any input is written, so the engine is still waiting for its request: it
        // is sampled there once its command line shows.
        options.each_round = [&, first = true](const ChildRun& so_far) mutable {
            if (watch == WatchProcesses::yes) {
                if (std::exchange(first, false)) {
                    wait_for_command_line(so_far.pid);
                }
                sample_command_lines(run.command_lines);
            }
            if (while_running) {
                while_running(so_far);
            }
        };
    }
    static_cast<ChildRun&>(run) = run_program(engine_path(), arguments, options);
    return run;
}

// One --json request, its JSON on one line of stdin.
inline EngineRun run_request(const nlohmann::json& request, const std::vector<std::string>& extra_env,
                             WatchProcesses watch = WatchProcesses::no,
                             const std::function<void(const ChildRun& so_far)>& while_running = {}) {
    return run_engine_with_input({"--json", "-"}, request.dump() + "\n", extra_env, watch, while_running);
}

}  // namespace calyvex::calendar_engine::testing
