#pragma once

// Running a child program and collecting what it writes.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

namespace calyvex::platform {

// What to start: a program by its full path (never looked up in PATH, never through a command interpreter), its
// arguments after the program, each passed as one argv element byte for byte, and optionally the bytes of a request
// that the child reads on standard input. Without them standard input is /dev/null, so a child that waits for input
// sees its end at once. No argv element can hold a NUL byte, so a request with one is refused before it starts.
struct RunRequest {
    std::string program;
    std::vector<std::string> args;
    std::optional<std::string> stdin_bytes;
    // The most bytes collected of each output stream: far above any answer the engine gives, and below what would
    // exhaust the shell's memory. A run that writes more fails rather than grow the shell without end.
    std::size_t max_output_bytes = std::size_t{1} << 30;
};

// A child that has exited: its exit code (a child ended by a signal counts as 128 + the signal number, so it is
// never zero) and what was collected from its output streams.
struct FinishedRun {
    int exit_code = 0;
    std::string stdout_bytes;
    std::string stderr_bytes;  // empty when a reader took the stream
};

// What cancelling a run needs: the child's process id and its pidfd. Copies share the pidfd, which stays open as long
// as any copy lives, so a signal sent through it can never reach a later process that reuses the id.
class ProcessRef {
  public:
    ProcessRef(std::uint32_t pid, std::shared_ptr<const UniqueFd> pidfd);

    std::uint32_t pid() const { return pid_; }
    // Sends SIGKILL through the pidfd. Fails with the system's description (for a child already reaped, "No such
    // process"); never signals anything else.
    std::expected<void, std::string> kill() const;

  private:
    std::uint32_t pid_;
    std::shared_ptr<const UniqueFd> pidfd_;
};

// Handed each line of a stream, without its line feed and a carriage return directly before it. Returning false
// stops the handing over; the rest of the stream is still read and dropped, so the child never writes into a closed
// pipe.
using LineHandler = std::function<bool(std::string_view line)>;

// One started child: in its own process group, with default signal dispositions and an empty signal mask, every
// descriptor but its three standard streams and its lifeline (platform/lifeline.h) closed, standard output and
// standard error captured through pipes. A child that is neither waited for nor reaped when its owner goes is killed
// and reaped then; a child whose owner ends without either learns it through its lifeline.
class ChildProcess {
  public:
    // Starts the child. Fails with the system's description when it cannot be started, or with "Argument {n} holds a
    // NUL byte" (n counted from 1) when one of its arguments would be cut short.
    static std::expected<ChildProcess, std::string> spawn(const RunRequest& request);

    ChildProcess(ChildProcess&&) noexcept;
    ChildProcess& operator=(ChildProcess&&) noexcept;
    ~ChildProcess();

    std::uint32_t pid() const;
    ProcessRef ref() const;

    // Takes standard error away from the collection for a reader thread of its own that hands every line to
    // `on_line` as it arrives, through a buffer of 8192 bytes; the last line may lack its line feed. The thread
    // ends at the end of the stream or at a read error. Only the first call starts a reader.
    void read_stderr_lines(LineHandler on_line);
    // Blocks until the reader has handed over its last line and ended; at once when there is none.
    void wait_for_stderr_reader();

    // For a long-lived child that keeps its pipes (the engine service): takes each stream away from the collection;
    // an invalid descriptor when there is none. Standard input is a pipe only when the request carried stdin bytes.
    UniqueFd take_stdin();
    UniqueFd take_stdout();
    UniqueFd take_stderr();
    // Waits at most `timeout` for the exit and reaps the child when it came; answers whether it did. Fails with the
    // system's description.
    std::expected<bool, std::string> wait_for_exit(std::chrono::milliseconds timeout);

    // Writes the request to standard input and closes it, collects standard output (and standard error unless a
    // reader took it) whole, and waits for the exit, all on the calling thread. Fails with the system's description,
    // or with "Engine output is longer than {n} bytes" once a stream passes the request's bound; the child is then
    // killed, since nobody reads it any more.
    std::expected<FinishedRun, std::string> wait();

  private:
    struct State;
    explicit ChildProcess(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Blocking run: starts the child, collects both streams and waits for the exit on the calling thread. Fails with
// the system's description when the child cannot be started or its output cannot be collected.
std::expected<FinishedRun, std::string> run_blocking(const RunRequest& request);

// The exit code of a wait status: the child's own code, or 128 + the signal that ended it.
int exit_code_of_status(int status);

}  // namespace calyvex::platform
