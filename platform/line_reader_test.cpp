#include "platform/line_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace calyvex::platform {
namespace {

// Writes `bytes` into a pipe from a thread of its own, in pieces of `piece` bytes, and answers every line that
// read_lines hands over from the other end.
std::vector<std::string> lines_of(const std::string& bytes, std::size_t piece = 65536) {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    UniqueFd reader(fds[0]);
    UniqueFd writer(fds[1]);
    std::thread feeder([&bytes, piece, writer = std::move(writer)] {
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t put = ::write(writer.get(), bytes.data() + at, std::min(piece, bytes.size() - at));
            if (put <= 0) {
                return;
            }
            at += static_cast<std::size_t>(put);
        }
    });
    std::vector<std::string> lines;
    read_lines(std::move(reader), [&lines](std::string_view line) {
        lines.emplace_back(line);
        return true;
    });
    feeder.join();
    return lines;
}

TEST(LineReader, hands_over_long_short_and_carriage_return_lines_whole) {
    const std::string huge(32u << 20, 'x');
    const std::string block(4096, 'y');
    std::string many_short;
    std::vector<std::string> short_lines;
    for (int i = 0; i < 5000; ++i) {
        short_lines.push_back("line " + std::to_string(i));
        many_short += short_lines.back() + '\n';
    }
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"one 32 MiB line", huge + "\n", {huge}},
        {"one 32 MiB line without a line feed", huge, {huge}},
        {"a long line between short ones, CR LF", "a\r\n" + huge + "\r\nb\n", {"a", huge, "b"}},
        {"many short lines", many_short, short_lines},
        {"4 KiB lines", block + "\n" + block + "\n", {block, block}},
        // A carriage return alone ends no line.
        {"carriage returns only", "one\rtwo\rthree\r", {"one\rtwo\rthree\r"}},
        {"a long line of carriage returns", std::string(1u << 20, '\r') + "\n", {std::string((1u << 20) - 1, '\r')}},
        {"empty lines", "\n\r\n\n", {"", "", ""}},
    };
    for (const Case& c : cases) {
        // Pieces of one byte put a line end at every place a read can end; the large inputs take one size only.
        for (std::size_t piece : {std::size_t{1}, std::size_t{8191}, std::size_t{65536}}) {
            if (piece != 65536 && c.bytes.size() > (1u << 16)) {
                continue;
            }
            // Compared whole but not printed: a 32 MiB line would drown the report.
            const std::vector<std::string> got = lines_of(c.bytes, piece);
            EXPECT_TRUE(got == c.lines) << c.name << ", pieces of " << piece << ": " << got.size() << " lines";
        }
    }
}

TEST(LineReader, a_line_past_the_bound_ends_the_reading_and_closes_the_stream_under_its_writer) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    UniqueFd reader(fds[0]);
    UniqueFd writer(fds[1]);
    // The writer sends short lines, then one without end; it stops only when its pipe has no reader any more.
    std::thread feeder([writer = std::move(writer)] {
        sigset_t pipe_only;
        sigemptyset(&pipe_only);
        sigaddset(&pipe_only, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipe_only, nullptr);
        const std::string start = "one\ntwo\n";
        if (::write(writer.get(), start.data(), start.size()) < 0)
            return;
        const std::string endless(4096, 'z');
        while (::write(writer.get(), endless.data(), endless.size()) > 0) {
        }
    });
    std::vector<std::string> lines;
    const LinesEnd end = read_lines(
        std::move(reader),
        [&lines](std::string_view line) {
            lines.emplace_back(line);
            return true;
        },
        1 << 20);
    feeder.join();
    EXPECT_EQ(end, LinesEnd::LineTooLong);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));
}

}  // namespace
}  // namespace calyvex::platform
