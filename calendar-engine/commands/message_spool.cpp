/*
 * Collects comma-separated records either in an unnamed temporary file or, when that file cannot
 * be opened, in a string. append writes each record at once with a comma before every record but
 * the first. write_to then copies the whole spool to another descriptor, starting from the
 * beginning of the file.
 */
#include "calendar-engine/commands/message_spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "calendar-engine/output.h"
#include "platform/folders.h"

namespace calyvex::calendar_engine::commands {

MessageSpool::MessageSpool() {
    if (auto folder = platform::private_temp_folder()) {
        // O_TMPFILE opens a file with no name in the folder, and O_EXCL keeps it from ever being
        // linked there. If the folder is missing or the open fails, fd_ stays negative and the
        // spool uses memory.
        fd_ = ::open(folder->c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    }
}

MessageSpool::~MessageSpool() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool MessageSpool::append(std::string_view record) {
    // count_ counts every call, so only the first record is added without a leading comma.
    const std::string_view separator = count_++ == 0 ? "" : ",";
    if (fd_ < 0) {
        memory_.append(separator).append(record);
        return true;
    }
    std::string piece;
    piece.reserve(record.size() + 1);
    piece.append(separator).append(record);
    return write_all(fd_, piece);
}

bool MessageSpool::write_to(int fd) {
    if (fd_ < 0) {
        return write_all(fd, memory_);
    }
    // Appends leave the offset at the end, so the file is rewound before it is copied.
    if (::lseek(fd_, 0, SEEK_SET) != 0) {
        return false;
    }
    // Copies 1 MiB at a time until read reports the end of the file; a failed read or write stops
    // the copy with false.
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
        if (got == 0) {
            return true;
        }
        if (got < 0 || !write_all(fd, std::string_view(buffer.data(), static_cast<std::size_t>(got)))) {
            return false;
        }
    }
}

}  // namespace calyvex::calendar_engine::commands
