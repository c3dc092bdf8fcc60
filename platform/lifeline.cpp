/*
 * Reads the lifeline descriptor named in the environment and watches it on a detached thread that
 * ends the process once the pipe reports its owner gone.
 */
#include "platform/lifeline.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>
#include <thread>

namespace calyvex::platform {

std::optional<int> inherited_lifeline(const EnvLookup& env) {
    const std::optional<std::string> named = env(LIFELINE_ENV);
    if (!named) {
        return std::nullopt;
    }
    int fd = -1;
    const auto [end, error] = std::from_chars(named->data(), named->data() + named->size(), fd);
    // The whole value must be a non-negative decimal number; "3x" or "-1" give nothing.
    if (error != std::errc() || end != named->data() + named->size() || fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) {
        return std::nullopt;
    }
    return fd;
}

void exit_when_owner_goes(int lifeline, std::function<void()> on_owner_lost) {
    std::thread([lifeline, on_owner_lost = std::move(on_owner_lost)] {
        pollfd watch{lifeline, POLLIN, 0};
        // poll waits without a timeout and retries only on EINTR; any other return, error
        // included, goes on to the exit.
        while (::poll(&watch, 1, -1) < 0 && errno == EINTR) {
        }
        try {
            if (on_owner_lost) {
                on_owner_lost();
            }
        } catch (...) {
            // The process ends all the same.
        }
        ::_exit(1);
    }).detach();
}

}  // namespace calyvex::platform
