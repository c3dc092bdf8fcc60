/*
 * Reads a component's bytes back by offset and size from the file the splitter walked. The file is
 * opened on the first need and closed when the reader is destroyed.
 */
#include "calendar-engine/reader/component_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace calyvex::calendar_engine {

ComponentTexts::~ComponentTexts() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::expected<ComponentBlock, std::string> ComponentTexts::whole(const ComponentBlock& block) {
    ComponentBlock whole = block;
    // The copy has its whole text, so its key lines are no longer unsure; raw starts empty.
    whole.key_lines_unsure = false;
    whole.raw.clear();
    if (block.oversize) {
        return whole;
    }
    if (fd_ < 0) {
        // O_CLOEXEC keeps the descriptor out of child processes.
        fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0) {
            return std::unexpected(std::string("Cannot open calendar file: ") + std::strerror(errno));
        }
    }
    whole.raw.resize(static_cast<std::size_t>(block.raw_size));
    std::size_t filled = 0;
    while (filled < whole.raw.size()) {
        // pread reads at the block's own offset without moving a shared file position. A short
        // read loops, EINTR retries, and a read of 0 bytes means the file ended before raw_size
        // bytes came in.
        const ssize_t got = ::pread(fd_, whole.raw.data() + filled, whole.raw.size() - filled,
                                    static_cast<off_t>(block.offset + filled));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::unexpected(std::string("Cannot read calendar file: ") + std::strerror(errno));
        }
        if (got == 0) {
            return std::unexpected(std::string("Cannot read calendar file: the file became shorter while it was read"));
        }
        filled += static_cast<std::size_t>(got);
    }
    return whole;
}

}  // namespace calyvex::calendar_engine
