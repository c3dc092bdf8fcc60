#include "platform/stream_pump.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace calyvex::platform {
namespace {

constexpr std::size_t READ_CHUNK = 65536;

// Reads what is there; closes the stream at its end. False with errno on a read error.
bool read_available(UniqueFd& stream, std::string& into) {
    char buffer[READ_CHUNK];
    const ssize_t got = ::read(stream.get(), buffer, sizeof buffer);
    if (got > 0) {
        into.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0) {
        stream.reset();
    } else if (errno != EINTR && errno != EAGAIN) {
        return false;
    }
    return true;
}

// A write into a pipe whose reader has gone raises SIGPIPE in the writing thread. It is blocked for the write and a
// raised one is taken back before the mask returns, so that a child quitting early never ends a parent that does
// not ignore the signal (test programs, or a caller that forgot).
ssize_t write_without_sigpipe(int fd, std::string_view bytes) {
    sigset_t pipe_only;
    sigset_t previous;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_only, &previous);
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    const int error = errno;
    if (put < 0 && error == EPIPE && !sigismember(&previous, SIGPIPE)) {
        const timespec no_wait{0, 0};
        ::sigtimedwait(&pipe_only, nullptr, &no_wait);
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return put;
}

// Writes what the pipe takes; closes it when everything is written or the reader has gone (the child's exit code
// tells the rest).
void write_available(UniqueFd& stream, std::string_view& remaining) {
    const ssize_t put = write_without_sigpipe(stream.get(), remaining);
    if (put >= 0) {
        remaining.remove_prefix(static_cast<std::size_t>(put));
    } else if (errno != EINTR && errno != EAGAIN) {
        remaining = {};
    }
    if (remaining.empty()) {
        stream.reset();
    }
}

}  // namespace

std::expected<CollectedOutput, std::string> pump_streams(PumpedStreams streams) {
    CollectedOutput output;
    std::string_view remaining = streams.stdin_bytes;
    if (streams.stdin_writer.valid()) {
        if (remaining.empty()) {
            streams.stdin_writer.reset();
        } else {
            ::fcntl(streams.stdin_writer.get(), F_SETFL, ::fcntl(streams.stdin_writer.get(), F_GETFL) | O_NONBLOCK);
        }
    }
    while (streams.stdin_writer.valid() || streams.stdout_reader.valid() || streams.stderr_reader.valid()) {
        pollfd fds[3] = {{streams.stdin_writer.get(), POLLOUT, 0},
                         {streams.stdout_reader.get(), POLLIN, 0},
                         {streams.stderr_reader.get(), POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(std::string(std::strerror(errno)));
        }
        if (fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) {
            write_available(streams.stdin_writer, remaining);
        }
        if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) &&
            !read_available(streams.stdout_reader, output.stdout_bytes)) {
            return std::unexpected(std::string(std::strerror(errno)));
        }
        if ((fds[2].revents & (POLLIN | POLLHUP | POLLERR)) &&
            !read_available(streams.stderr_reader, output.stderr_bytes)) {
            return std::unexpected(std::string(std::strerror(errno)));
        }
        if (output.stdout_bytes.size() > streams.max_output_bytes ||
            output.stderr_bytes.size() > streams.max_output_bytes) {
            return std::unexpected("Engine output is longer than " + std::to_string(streams.max_output_bytes) +
                                   " bytes");
        }
    }
    return output;
}

}  // namespace calyvex::platform
