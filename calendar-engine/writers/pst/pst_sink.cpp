/*
 * Writes bytes at absolute file offsets. FdSink writes through pwrite to a descriptor, and
 * MemorySink writes into a string that grows with zero bytes to fit.
 */
#include "calendar-engine/writers/pst/pst_sink.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace calyvex::calendar_engine::writers::pst {

std::expected<void, std::string> FdSink::write_at(std::uint64_t offset, std::string_view bytes) {
    while (!bytes.empty()) {
        // pwrite may write fewer bytes than asked; the loop moves past what was written and tries
        // the rest.
        const ssize_t wrote = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (wrote < 0) {
            // A call cut short by a signal is retried.
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(std::string("Cannot write the output file: ") + std::strerror(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
        offset += static_cast<std::uint64_t>(wrote);
    }
    return {};
}

std::expected<void, std::string> MemorySink::write_at(std::uint64_t offset, std::string_view bytes) {
    if (bytes_.size() < offset + bytes.size()) {
        // Bytes between the old end and the offset stay zero until written.
        bytes_.resize(offset + bytes.size(), '\0');
    }
    bytes_.replace(offset, bytes.size(), bytes);
    return {};
}

}  // namespace calyvex::calendar_engine::writers::pst
