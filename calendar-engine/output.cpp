/*
 * Writes whole buffers to a descriptor, retrying interrupted and partial writes; write_line puts
 * the line and its newline into one buffer so both go out through a single write_all.
 */
#include "calendar-engine/output.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace calyvex::calendar_engine {

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool write_line(int fd, std::string_view line) {
    std::string whole;
    whole.reserve(line.size() + 1);
    whole.append(line).push_back('\n');
    return write_all(fd, whole);
}

}  // namespace calyvex::calendar_engine
