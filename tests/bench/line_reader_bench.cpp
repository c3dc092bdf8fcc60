// The line reader on one 32 MiB line beside the same bytes cut into 4 KiB lines: reading should cost the bytes,
// not the length of the line they form. Run: build/test-bin/line_reader_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/line_reader.h"

namespace {

constexpr std::size_t TOTAL_BYTES = 32u << 20;

std::string one_long_line() {
    return std::string(TOTAL_BYTES - 1, 'x') + "\n";
}

std::string short_lines() {
    std::string bytes;
    bytes.reserve(TOTAL_BYTES);
    while (bytes.size() < TOTAL_BYTES) {
        bytes.append(4095, 'x');
        bytes.push_back('\n');
    }
    return bytes;
}

// Feeds the bytes through a pipe, as an engine's standard error arrives, and reads them back as lines.
void read_through_pipe(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        std::thread writer([&bytes, fd = fds[1]] {
            for (std::size_t at = 0; at < bytes.size();) {
                const ssize_t put = ::write(fd, bytes.data() + at, bytes.size() - at);
                if (put <= 0)
                    break;
                at += static_cast<std::size_t>(put);
            }
            ::close(fd);
        });
        std::size_t lines = 0;
        calyvex::platform::read_lines(calyvex::platform::UniqueFd(fds[0]), [&lines](std::string_view line) {
            benchmark::DoNotOptimize(line.data());
            ++lines;
            return true;
        });
        writer.join();
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void one_32_mib_line(benchmark::State& state) {
    static const std::string bytes = one_long_line();
    read_through_pipe(state, bytes);
}

void lines_of_4_kib(benchmark::State& state) {
    static const std::string bytes = short_lines();
    read_through_pipe(state, bytes);
}

}  // namespace

BENCHMARK(one_32_mib_line)->Unit(benchmark::kMillisecond);
BENCHMARK(lines_of_4_kib)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
