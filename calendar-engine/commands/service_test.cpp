/*
 * Runs serve_requests inside the test process, with memory files as its input, output and error
 * streams, then splits what it wrote into lines. Each test passes one input text to serve, which
 * builds a RunContext over an EngineLog with an empty folder, so nothing is logged, and a clock
 * fixed at zero. The tests check the banner, the answers in order, and the standard-error notes.
 */
#include "calendar-engine/commands/service.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace calyvex::calendar_engine::commands {
namespace {

using nlohmann::json;

// A memory file holding the bytes, read from its start.
int memory_file(const std::string& bytes) {
    // Writing leaves the file position at the end, so the lseek rewinds it and the service reads
    // from byte 0.
    const int fd = ::memfd_create("service-test", 0);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

// Rewinds before reading because the service left the position at the end, and closes the
// descriptor, so each file can be read back only once.
std::string contents(int fd) {
    std::string bytes;
    ::lseek(fd, 0, SEEK_SET);
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return bytes;
}

// Splits on LF only. Text after the last LF is dropped, and a CR before an LF stays in the line:
// "a\nb" gives {"a"}.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

struct Served {
    int exit_code;
    std::vector<std::string> out;
    std::vector<std::string> err;
};

// Only the input is closed here, because contents closes the output and error files after reading
// them.
Served serve(const std::string& input) {
    const EngineLog log("", "--service", [] { return std::int64_t{0}; });
    const int in = memory_file(input);
    const int out = memory_file("");
    const int err = memory_file("");
    const RunContext context{log, out, err};
    const int code = serve_requests(in, context);
    ::close(in);
    return {code, lines_of(contents(out)), lines_of(contents(err))};
}

TEST(EngineService, writes_its_banner_first_and_ends_at_the_end_of_its_input) {
    const Served served = serve("");
    EXPECT_EQ(served.exit_code, 0);
    ASSERT_EQ(served.out.size(), 1u);
    const json banner = json::parse(served.out[0]);
    // The key order is checked on the raw text, since the parsed banner does not keep it; only the
    // version's first two parts are fixed here.
    EXPECT_EQ(served.out[0].substr(0, 42), R"({"Service":"calyvexEngine","Version":"0.1.)");
    // The Pid is this test's own, because the service runs in this process rather than in a child.
    EXPECT_EQ(banner["Pid"], ::getpid());
}

TEST(EngineService, answers_ping_version_and_unknown_commands_and_ends_on_exit) {
    const Served served = serve(
        "{\"id\":\"ping_1\",\"command\":\"ping\",\"params\":{},\"priority\":10}\n"
        "{\"id\":\"v\",\"command\":\"version\",\"params\":{}}\r\n"
        "{\"id\":\"u\",\"command\":\"frobnicate\",\"params\":{}}\n"
        "{\"id\":\"exit\",\"command\":\"exit\",\"params\":{},\"priority\":255}\n"
        "{\"id\":\"late\",\"command\":\"ping\",\"params\":{}}\n");
    EXPECT_EQ(served.exit_code, 0);
    const std::vector<std::string> expected{
        R"({"id":"ping_1","success":true,"data":{"Status":"OK"},"error":null})",
        R"({"id":"v","success":true,"data":{"Version":"0.1.0"},"error":null})",
        R"({"id":"u","success":false,"data":null,"error":"Unknown command: frobnicate"})",
        R"({"id":"exit","success":true,"data":null,"error":null})",
    };
    // Five lines: the banner plus four answers. The "late" ping after exit gets no answer, and the
    // CRLF ending of the version line still parses.
    ASSERT_EQ(served.out.size(), 5u);
    EXPECT_EQ(std::vector(served.out.begin() + 1, served.out.end()), expected);
    EXPECT_TRUE(served.err.empty());
}

TEST(EngineService, a_line_that_is_not_a_request_gets_a_note_and_the_service_lives_on) {
    const std::string long_line(MAX_REQUEST_LINE_BYTES + 10, 'x');
    // The last request has no closing LF and is still answered, so the end of the input also ends
    // a line.
    const Served served = serve("not json\n[1,2]\n{\"id\":7}\n" + long_line + "\n{\"command\":\"ping\"}\n" +
                                "{\"id\":\"p\",\"command\":\"ping\"}");
    ASSERT_EQ(served.out.size(), 2u);
    EXPECT_EQ(served.out[1], R"({"id":"p","success":true,"data":{"Status":"OK"},"error":null})");
    // One note per rejected line, in input order: plain text, an array, an object with an id but
    // no command, the over-long line, and an object with a command but no id.
    const std::vector<std::string> notes{"Ignored a line that is not a request", "Ignored a line that is not a request",
                                         "Ignored a line that is not a request", "Discarded a request line over 1 MiB",
                                         "Ignored a line that is not a request"};
    EXPECT_EQ(served.err, notes);
}

}  // namespace
}  // namespace calyvex::calendar_engine::commands
