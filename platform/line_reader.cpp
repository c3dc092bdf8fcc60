#include "platform/line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace calyvex::platform {
namespace {

std::string_view without_carriage_return(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

}  // namespace

void read_lines(UniqueFd stream, const LineHandler& on_line) {
    char buffer[LINE_READ_BUFFER_BYTES];
    std::string pending;
    bool delivering = true;
    for (;;) {
        const ssize_t got = ::read(stream.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        if (!delivering) {
            continue;
        }
        // Only the new bytes can hold a line feed: the pending part was searched when it arrived, so a long line
        // costs its length once and not once per read.
        const std::size_t searched = pending.size();
        pending.append(buffer, static_cast<std::size_t>(got));
        std::size_t start = 0;
        std::size_t from = searched;
        for (std::size_t end; delivering && (end = pending.find('\n', from)) != std::string::npos;
             start = from = end + 1) {
            delivering = on_line(without_carriage_return(std::string_view(pending).substr(start, end - start)));
        }
        pending.erase(0, start);
        if (!delivering) {
            pending.clear();
        }
    }
    if (delivering && !pending.empty()) {
        // Only a line feed ends a line, so a last line keeps a carriage return of its own.
        on_line(pending);
    }
}

}  // namespace calyvex::platform
