/*
 * Drives ChildProcess and run_blocking against the fake engine, whose behaviour each test sets
 * through a small script. The engine can record its argv, stdin, descriptors and process group to
 * files, write lines or raw bytes to either stream, exit, die by a signal or hang. The tests check
 * argv and stdin byte for byte, the output bound, exit codes, kills through the pidfd, the stderr
 * line reader and the cleanup of an abandoned child.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include "tests/fake-engine/fake_engine.h"

namespace calyvex::platform {
namespace {

using fake_engine::read_bytes;
using fake_engine::ScratchFolder;

RunRequest engine_request(std::vector<std::string> args = {}, std::optional<std::string> stdin_bytes = {}) {
    return RunRequest{fake_engine::path(), std::move(args), std::move(stdin_bytes)};
}

TEST(Process, hands_every_argument_over_as_one_argv_element_byte_for_byte) {
    ScratchFolder folder;
    fake_engine::use_script(folder, "record " + folder.file("rec") + "\n");
    // These arguments are ones a shell would split, quote or expand, plus an empty one, non-UTF-8
    // bytes and one that looks like an option; each must arrive unchanged.
    const std::vector<std::string> args = {"explore",
                                           "/home/u/My \"team\" 'cal'.ics",
                                           "",
                                           "ünïcødé 日本",
                                           "-1",
                                           "{\"command\": \"send\", \"a b\": [1, 2]}",
                                           "\xff\xfe bad",
                                           "$(id) ; *"};

    auto run = run_blocking(engine_request(args));

    ASSERT_TRUE(run.has_value()) << run.error();
    EXPECT_EQ(run->exit_code, 0);
    std::string expected;
    // rec.argv holds each argument followed by a NUL, built here from args alone, so the program
    // path is not part of it.
    for (const auto& arg : args)
        expected += arg + '\0';
    EXPECT_EQ(read_bytes(folder.file("rec.argv")), expected);
}

TEST(Process, gives_the_child_dev_null_or_exactly_the_request_bytes_on_standard_input) {
    const std::string big(1 << 20, 'r');  // larger than a pipe holds
    // nullopt and an empty string both give the child no bytes. The 1 MiB case needs the request
    // written while the child reads it.
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, ""},
        {std::string(), ""},
        {std::string("{\"command\":\"send\"}\n"), "{\"command\":\"send\"}\n"},
        {big, big},
    };
    for (const auto& [request_bytes, received] : cases) {
        ScratchFolder folder;
        // {i} counts from 0, so the last of 2000 filler lines are 1998 and 1999; the ends_with
        // check shows standard output was collected whole next to a large request.
        fake_engine::use_script(folder, "record " + folder.file("rec") + "\nrepeat 2000 out filler line {i}\n");
        auto run = run_blocking(engine_request({}, request_bytes));
        ASSERT_TRUE(run.has_value()) << run.error();
        EXPECT_EQ(read_bytes(folder.file("rec.stdin")), received);
        EXPECT_TRUE(run->stdout_bytes.ends_with("filler line 1998\nfiller line 1999\n"));
    }
}

TEST(Process, a_child_that_quits_without_reading_its_request_never_ends_the_parent) {
    ScratchFolder folder;
    // The child writes "{}" and exits with 2 without reading standard input, so the parent's write
    // meets a closed pipe; the run must still give the exit code and the output.
    fake_engine::use_script(folder, "out {}\nexit 2\n");
    for (int i = 0; i < 5; ++i) {
        // Far more than a pipe holds, so the write surely meets the closed pipe; SIGPIPE keeps its default here.
        auto run = run_blocking(engine_request({}, std::string(1 << 20, 'q')));
        ASSERT_TRUE(run.has_value()) << run.error();
        EXPECT_EQ(run->exit_code, 2);
        EXPECT_EQ(run->stdout_bytes, "{}\n");
    }
}

TEST(Process, child_holds_only_its_three_streams_and_its_lifeline_and_leads_its_own_process_group) {
    ScratchFolder folder;
    fake_engine::use_script(folder, "record " + folder.file("rec") + "\n");
    // A descriptor opened without close-on-exec, as libraries of the shell do.
    const int leaky = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 0);

    auto run = run_blocking(engine_request());
    ::close(leaky);

    ASSERT_TRUE(run.has_value()) << run.error();
    // "0 1 2 3" shows only the three standard streams and the lifeline, so the leaky descriptor
    // was closed in the child.
    EXPECT_EQ(read_bytes(folder.file("rec.fds")), "0 1 2 3");
    EXPECT_EQ(read_bytes(folder.file("rec.pgrp")), "own");
}

TEST(Process, an_endless_output_fails_the_run_at_its_bound_and_ends_the_child) {
    ScratchFolder folder;
    const std::string kib(1024, 'x');
    struct Case {
        const char* name;
        std::string script;
    };
    const Case cases[] = {
        {"standard output", "repeat 1000000000 out-raw " + kib + "\n"},
        {"standard error", "repeat 1000000000 err-raw " + kib + "\n"},
    };
    for (const auto& [name, script] : cases) {
        fake_engine::use_script(folder, script);
        RunRequest request = engine_request();
        // 1 << 20 is the 1048576 the error message names; each case writes 1 KiB pieces to one
        // stream without end.
        request.max_output_bytes = 1 << 20;
        // Returns only once the child has been reaped: without the kill, a child writing for ever never exits.
        auto run = run_blocking(request);
        ASSERT_FALSE(run.has_value()) << name;
        EXPECT_EQ(run.error(), "Engine output is longer than 1048576 bytes") << name;
    }
}

TEST(Process, maps_the_exit_status_and_a_killing_signal_to_128_plus_the_signal) {
    const std::pair<std::string, int> cases[] = {
        {"", 0}, {"exit 1\n", 1}, {"exit 3\n", 3}, {"exit 255\n", 255}, {"signal 15\n", 143}, {"signal 9\n", 137},
    };
    // The "out {}" written first shows that output is kept even when a signal ends the child, for
    // example 128 + 15 = 143.
    for (const auto& [script, code] : cases) {
        ScratchFolder folder;
        fake_engine::use_script(folder, "out {}\n" + script);
        auto run = run_blocking(engine_request());
        ASSERT_TRUE(run.has_value()) << run.error();
        EXPECT_EQ(run->exit_code, code) << script;
        EXPECT_EQ(run->stdout_bytes, "{}\n");
    }
}

TEST(Process, collects_both_large_streams_whole_without_blocking_the_child) {
    ScratchFolder folder;
    // 20000 lines on each stream are more than a pipe holds, so both must be drained together or
    // the child blocks. "out-raw end" has no line feed, so standard output ends in "end".
    fake_engine::use_script(folder, "repeat 20000 out stdout line {i}\nrepeat 20000 err stderr line {i}\nout-raw end");
    auto run = run_blocking(engine_request());
    ASSERT_TRUE(run.has_value()) << run.error();
    EXPECT_TRUE(run->stdout_bytes.starts_with("stdout line 0\nstdout line 1\n"));
    EXPECT_TRUE(run->stdout_bytes.ends_with("stdout line 19999\nend"));
    EXPECT_TRUE(run->stderr_bytes.ends_with("stderr line 19998\nstderr line 19999\n"));
    EXPECT_EQ(std::count(run->stderr_bytes.begin(), run->stderr_bytes.end(), '\n'), 20000);
}

TEST(Process, fails_with_the_system_description_when_the_program_cannot_start) {
    ScratchFolder folder;
    const std::string not_executable = folder.file("calyvexEngine");
    std::ofstream(not_executable) << "#!/bin/sh\n";
    ::chmod(not_executable.c_str(), 0644);
    const std::pair<std::string, std::string> cases[] = {
        {folder.file("missing"), "No such file or directory"},
        {not_executable, "Permission denied"},
    };
    for (const auto& [program, description] : cases) {
        auto run = run_blocking(RunRequest{program, {}, {}});
        ASSERT_FALSE(run.has_value());
        EXPECT_EQ(run.error(), description);
    }
}

TEST(Process, refuses_an_argument_holding_a_nul_byte_before_anything_starts) {
    ScratchFolder folder;
    fake_engine::use_script(folder, "record " + folder.file("rec") + "\n");
    // The explicit length of 14 keeps the NUL and the "--delete" after it. Arguments count from 1,
    // so this one is "Argument 2".
    const std::vector<std::string> args = {"extract", std::string("a.ics\0--delete", 14), "x"};
    auto run = run_blocking(engine_request(args));
    ASSERT_FALSE(run.has_value());
    EXPECT_EQ(run.error(), "Argument 2 holds a NUL byte");
    auto child = ChildProcess::spawn(engine_request(args));
    ASSERT_FALSE(child.has_value());
    EXPECT_EQ(child.error(), "Argument 2 holds a NUL byte");
    EXPECT_FALSE(std::filesystem::exists(folder.file("rec.argv")));  // the engine never started
}

TEST(Process, kill_through_the_pidfd_ends_a_hanging_child_and_never_hits_a_reaped_one) {
    ScratchFolder folder;
    fake_engine::use_script(folder, "out partial\nerr started\nhang\n");
    auto child = ChildProcess::spawn(engine_request());
    ASSERT_TRUE(child.has_value()) << child.error();
    const ProcessRef ref = child->ref();
    EXPECT_EQ(ref.pid(), child->pid());
    // Killed once it is surely hanging: after its last line.
    child->read_stderr_lines([ref](std::string_view line) {
        if (line == "started") {
            EXPECT_TRUE(ref.kill().has_value());
        }
        return true;
    });

    auto run = child->wait();

    ASSERT_TRUE(run.has_value()) << run.error();
    // 137 is 128 + SIGKILL (9), so the exit came from the kill, and "partial", written before it,
    // is still collected.
    EXPECT_EQ(run->exit_code, 137);
    EXPECT_EQ(run->stdout_bytes, "partial\n");
    // ref keeps the pidfd open after the reap, so the kill answers ESRCH's description rather than
    // reaching a process that reused the id.
    auto late = ref.kill();
    ASSERT_FALSE(late.has_value());
    EXPECT_EQ(late.error(), "No such process");
}

struct CollectedLines {
    std::mutex mutex;
    std::vector<std::string> lines;
    // The handler answers false once stop_after lines are held, so SIZE_MAX never stops it. It
    // locks the mutex because it runs on the reader thread.
    LineHandler handler(std::size_t stop_after = SIZE_MAX) {
        return [this, stop_after](std::string_view line) {
            std::lock_guard lock(mutex);
            lines.emplace_back(line);
            return lines.size() < stop_after;
        };
    }
};

TEST(Process, stderr_reader_hands_over_each_line_and_leaves_nothing_to_collect) {
    ScratchFolder folder;
    const std::string long_line(100000, 'x');  // spans many reads of the reader's buffer
    // A carriage return is removed only directly before a line feed, so "a\rb" keeps it and the
    // last line, which has no line feed, keeps its "\r".
    fake_engine::use_script(folder, "err first\nerr-raw crlf\\r\\n\nerr a\\rb\nerr \\r\nerr " + long_line +
                                        "\nerr-raw\nerr\nout {}\nerr-raw last\\r");
    auto child = ChildProcess::spawn(engine_request());
    ASSERT_TRUE(child.has_value()) << child.error();
    CollectedLines collected;
    child->read_stderr_lines(collected.handler());

    auto run = child->wait();
    // wait returns once the pump and the reap are done, but the detached reader may still be
    // handing over lines; only after this is collected.lines complete.
    child->wait_for_stderr_reader();

    ASSERT_TRUE(run.has_value()) << run.error();
    EXPECT_EQ(run->stdout_bytes, "{}\n");
    EXPECT_EQ(run->stderr_bytes, "");
    EXPECT_EQ(collected.lines, (std::vector<std::string>{"first", "crlf", "a\rb", "", long_line, "", "last\r"}));
}

TEST(Process, stderr_reader_that_stops_early_still_drains_so_the_child_finishes) {
    ScratchFolder folder;
    // 50000 stderr lines are far more than a pipe holds, and the handler stops after three, so the
    // child finishes only because the reader keeps draining.
    fake_engine::use_script(folder, "repeat 50000 err line {i}\nout done\n");
    auto child = ChildProcess::spawn(engine_request());
    ASSERT_TRUE(child.has_value()) << child.error();
    CollectedLines collected;
    child->read_stderr_lines(collected.handler(3));

    auto run = child->wait();
    child->wait_for_stderr_reader();

    ASSERT_TRUE(run.has_value()) << run.error();
    EXPECT_EQ(run->exit_code, 0);
    EXPECT_EQ(run->stdout_bytes, "done\n");
    // The third line is kept before the handler answers false, so exactly three arrive.
    EXPECT_EQ(collected.lines, (std::vector<std::string>{"line 0", "line 1", "line 2"}));
}

TEST(Process, abandoned_child_is_killed_and_reaped) {
    ScratchFolder folder;
    fake_engine::use_script(folder, "hang\n");
    std::uint32_t pid = 0;
    {
        auto child = ChildProcess::spawn(engine_request());
        ASSERT_TRUE(child.has_value()) << child.error();
        // Leaving the block destroys the ChildProcess unreaped, so its destructor kills and reaps
        // the hanging child.
        pid = child->pid();
    }
    // Signal 0 only checks that the id exists, and a zombie would still answer 0, so a failure
    // here shows the child was reaped.
    EXPECT_NE(::kill(static_cast<pid_t>(pid), 0), 0);  // gone, not a zombie
}

}  // namespace
}  // namespace calyvex::platform
