/*
 * Starts a child through spawn_child and keeps its pid, pidfd, pipes and lifeline in a State owned
 * by ChildProcess. The owner may take single streams, hand standard error to a detached line
 * reader, or call wait, which pumps all three streams on the calling thread and then reaps.
 * wait_for_exit instead polls the pidfd and reaps. Once reaped is set, the destructor does
 * nothing; otherwise it kills through the pidfd and reaps.
 */
#include "platform/process.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/line_reader.h"
#include "platform/spawn.h"
#include "platform/stream_pump.h"

namespace calyvex::platform {

ProcessRef::ProcessRef(std::uint32_t pid, std::shared_ptr<const UniqueFd> pidfd)
    : pid_(pid), pidfd_(std::move(pidfd)) {}

std::expected<void, std::string> ProcessRef::kill() const {
    // An empty or closed pidfd answers with EBADF's description, without a system call.
    if (!pidfd_ || !pidfd_->valid()) {
        return std::unexpected(std::string(std::strerror(EBADF)));
    }
    if (::syscall(SYS_pidfd_send_signal, pidfd_->get(), SIGKILL, nullptr, 0) != 0) {
        return std::unexpected(std::string(std::strerror(errno)));
    }
    return {};
}

int exit_code_of_status(int status) {
    if (WIFSIGNALED(status)) {
        // For example, SIGKILL (9) gives 137 and SIGTERM (15) gives 143.
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}

struct ChildProcess::State {
    // Whether the stderr reader has ended; shared with its detached thread, which may outlive the ChildProcess.
    struct ReaderDone {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };

    pid_t pid = -1;
    std::shared_ptr<const UniqueFd> pidfd;
    UniqueFd stdin_writer;
    std::string stdin_bytes;
    std::size_t max_output_bytes = 0;
    UniqueFd stdout_reader;
    UniqueFd stderr_reader;
    // Held as long as the child is ours; the child ends once it closes (platform/lifeline.h).
    UniqueFd lifeline_writer;
    bool reaped = false;
    // Set only by read_stderr_lines. Its presence stops a second reader and is what
    // wait_for_stderr_reader waits on.
    std::shared_ptr<ReaderDone> reader;
};

ChildProcess::ChildProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;

// A moved-from ChildProcess has no state, and a reaped child needs nothing. Otherwise the kill
// comes first, so the waitpid below cannot hang on a child that never exits.
ChildProcess::~ChildProcess() {
    if (!state_ || state_->reaped) {
        return;
    }
    (void)ref().kill();
    int status = 0;
    while (::waitpid(state_->pid, &status, 0) < 0 && errno == EINTR) {
    }
}

std::expected<ChildProcess, std::string> ChildProcess::spawn(const RunRequest& request) {
    auto child = spawn_child(request);
    if (!child) {
        return std::unexpected(child.error());
    }
    auto state = std::make_unique<State>();
    state->pid = child->pid;
    state->pidfd = std::make_shared<const UniqueFd>(std::move(child->pidfd));
    state->stdin_writer = std::move(child->stdin_writer);
    state->stdin_bytes = request.stdin_bytes.value_or("");
    state->max_output_bytes = request.max_output_bytes;
    state->stdout_reader = std::move(child->stdout_reader);
    state->stderr_reader = std::move(child->stderr_reader);
    state->lifeline_writer = std::move(child->lifeline_writer);
    return ChildProcess(std::move(state));
}

std::uint32_t ChildProcess::pid() const {
    return static_cast<std::uint32_t>(state_->pid);
}

ProcessRef ChildProcess::ref() const {
    return ProcessRef(pid(), state_->pidfd);
}

void ChildProcess::read_stderr_lines(LineHandler on_line) {
    // A second call, or one after take_stderr took the stream, does nothing; on_line is then never
    // called.
    if (state_->reader || !state_->stderr_reader.valid()) {
        return;
    }
    auto done = std::make_shared<State::ReaderDone>();
    state_->reader = done;
    // The thread owns the stream and its own share of done. Being detached, it may outlive this
    // object, and done is the only way it reports its end.
    std::thread([stream = std::move(state_->stderr_reader), on_line = std::move(on_line), done]() mutable {
        try {
            if (read_lines(std::move(stream), on_line) == LinesEnd::LineTooLong) {
                std::fputs("Engine standard error line longer than the reader's bound; reading stopped\n", stderr);
            }
        } catch (...) {
            // A handler that throws ends only its own reading.
        }
        // done is set under the mutex, and even after a handler threw, so wait_for_stderr_reader
        // cannot wait for ever on a thread that has ended.
        std::lock_guard lock(done->mutex);
        done->done = true;
        done->changed.notify_all();
    }).detach();
}

void ChildProcess::wait_for_stderr_reader() {
    if (!state_->reader) {
        return;
    }
    std::unique_lock lock(state_->reader->mutex);
    // The predicate also covers a reader that finished before this call, and spurious wakeups.
    state_->reader->changed.wait(lock, [&] { return state_->reader->done; });
}

UniqueFd ChildProcess::take_stdin() {
    return std::move(state_->stdin_writer);
}

UniqueFd ChildProcess::take_stdout() {
    return std::move(state_->stdout_reader);
}

UniqueFd ChildProcess::take_stderr() {
    return std::move(state_->stderr_reader);
}

std::expected<bool, std::string> ChildProcess::wait_for_exit(std::chrono::milliseconds timeout) {
    if (state_->reaped) {
        return true;
    }
    // The pidfd turns readable when the child exits, so the wait needs no signal handler and no polling loop.
    pollfd exit_signal{state_->pidfd->get(), POLLIN, 0};
    int ready = 0;
    // EINTR restarts the poll with the whole timeout again. A negative count makes poll wait
    // without end.
    while ((ready = ::poll(&exit_signal, 1, static_cast<int>(timeout.count()))) < 0) {
        if (errno != EINTR) {
            return std::unexpected(std::string(std::strerror(errno)));
        }
    }
    if (ready == 0) {
        return false;
    }
    int status = 0;
    // The pidfd was readable, so the child has exited and this waitpid does not block; its status
    // is dropped.
    while (::waitpid(state_->pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return std::unexpected(std::string(std::strerror(errno)));
        }
    }
    state_->reaped = true;
    return true;
}

std::expected<FinishedRun, std::string> ChildProcess::wait() {
    if (state_->reaped) {
        // Once reaped there is no status left to give, so a second wait answers with ECHILD's
        // description.
        return std::unexpected(std::string(std::strerror(ECHILD)));
    }
    // stderr_reader is already invalid when a reader thread took it, which is why stderr_bytes
    // then comes back empty.
    PumpedStreams streams{std::move(state_->stdin_writer), state_->stdin_bytes, std::move(state_->stdout_reader),
                          std::move(state_->stderr_reader), state_->max_output_bytes};
    auto collected = pump_streams(std::move(streams));
    if (!collected) {
        // A child whose output is no longer read could wait on its pipe for ever.
        (void)ref().kill();
    }
    int status = 0;
    // Reaping happens even after a failed pump, so a child killed above does not stay a zombie.
    while (::waitpid(state_->pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return std::unexpected(std::string(std::strerror(errno)));
        }
    }
    state_->reaped = true;
    if (!collected) {
        return std::unexpected(collected.error());
    }
    return FinishedRun{exit_code_of_status(status), std::move(collected->stdout_bytes),
                       std::move(collected->stderr_bytes)};
}

std::expected<FinishedRun, std::string> run_blocking(const RunRequest& request) {
    auto child = ChildProcess::spawn(request);
    if (!child) {
        return std::unexpected(child.error());
    }
    // On return the ChildProcess is destroyed already reaped, so its destructor does nothing.
    return child->wait();
}

}  // namespace calyvex::platform
