// Times the system-wide detection over a generated profile folder beside `find -iname '*.ics'` on the same tree, in
// the same run. It reports; it never fails on a number.
//
// Usage: build/bench/detect_bench [--folders N] [--runs R]
// The tree (N folders, 10,000 by default) lies under <temp>/home/Documents, one hundred folders with their
// subfolders, every folder holding two other files and every tenth one calendar; all of it is within the detection's
// depth. Each detection run starts from an empty cache.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "discovery/detection.h"
#include "platform/process.h"

namespace {

using namespace calyvex;
using Clock = std::chrono::steady_clock;

int option(int argc, char** argv, const std::string& name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (argv[i] == name) {
            return std::max(1, std::atoi(argv[i + 1]));
        }
    }
    return fallback;
}

// Writes the tree and answers the number of calendars in it.
int generate(const std::filesystem::path& documents, int folders) {
    const int top = std::max(1, std::min(100, folders));
    const int below_each = std::max(0, folders / top - 1);
    int made = 0;
    int calendars = 0;
    auto fill = [&](const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "notes.txt") << "notes";
        std::ofstream(folder / "photo.jpg") << "jpeg";
        if (made % 10 == 0) {
            std::ofstream(folder / ("event-" + std::to_string(made) + ".ics"))
                << "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n";
            ++calendars;
        }
        ++made;
    };
    for (int t = 0; t < top; ++t) {
        const std::filesystem::path upper = documents / ("folder-" + std::to_string(t));
        fill(upper);
        for (int s = 0; s < below_each; ++s) {
            fill(upper / ("sub-" + std::to_string(s)));
        }
    }
    std::printf("tree: %d folders, %d calendars under %s\n", made, calendars, documents.c_str());
    return calendars;
}

struct Timing {
    std::vector<double> seconds;
    std::size_t found = 0;
    double median() {
        std::sort(seconds.begin(), seconds.end());
        return seconds[seconds.size() / 2];
    }
    double best() { return *std::min_element(seconds.begin(), seconds.end()); }
};

template <class Run>
Timing time_runs(int runs, Run run) {
    Timing timing;
    run();  // warms the file system's caches for both contenders alike
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        timing.found = run();
        timing.seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    return timing;
}

}  // namespace

int main(int argc, char** argv) {
    const int folders = option(argc, argv, "--folders", 10000);
    const int runs = option(argc, argv, "--runs", 5);
    std::string pattern = (std::filesystem::temp_directory_path() / "calyvex-detect-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path scratch = pattern;
    const std::string home = (scratch / "home").string();
    generate(scratch / "home" / "Documents", folders);

    discovery::DetectionSurroundings around;
    around.env = [home](const std::string& name) -> std::optional<std::string> {
        return name == "HOME" ? std::optional(home) : std::nullopt;
    };
    around.console = [](const std::string&) {};
    int run_number = 0;
    Timing detection = time_runs(runs, [&]() -> std::size_t {
        (void)discovery::clear_pst_cache();
        auto result = discovery::detect_outlook_pst_files("bench-" + std::to_string(++run_number), around);
        return result ? result->size() : 0;
    });
    Timing find = time_runs(runs, [&]() -> std::size_t {
        auto run = platform::run_blocking({"/usr/bin/find", {home, "-iname", "*.ics"}, std::nullopt});
        return run ? static_cast<std::size_t>(std::count(run->stdout_bytes.begin(), run->stdout_bytes.end(), '\n')) : 0;
    });

    std::printf("detection  median %8.4f s  best %8.4f s  found %zu\n", detection.median(), detection.best(),
                detection.found);
    std::printf("find       median %8.4f s  best %8.4f s  found %zu\n", find.median(), find.best(), find.found);
    std::printf("ratio (find / detection, medians): %.2f\n", find.median() / detection.median());
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    return 0;
}
