#include "platform/line_reader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>

namespace calyvex::platform {
namespace {

std::string_view without_carriage_return(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

// The bytes of the line being read, read straight into the free space at their end. A long line lives in its own
// mapping, grown with mremap and backed by huge pages where the system allows: fresh memory then costs a few page
// faults instead of one per 4 KiB, and growing moves page tables instead of copying bytes, so a line of tens of
// megabytes costs about what the same bytes in short lines cost.
class PendingBytes {
  public:
    PendingBytes() = default;
    PendingBytes(const PendingBytes&) = delete;
    PendingBytes& operator=(const PendingBytes&) = delete;
    ~PendingBytes() {
        if (mapped_ != nullptr) {
            ::munmap(mapped_, capacity_);
        }
    }

    char* free_space() { return data() + size_; }
    std::size_t free_bytes() const { return capacity_ - size_; }
    std::string_view view() const { return {data(), size_}; }
    std::size_t size() const { return size_; }

    void grew_by(std::size_t count) { size_ += count; }
    void clear() { size_ = 0; }

    // Keeps a read's worth of room free, doubling the space when the line outgrows it.
    void make_room() {
        if (free_bytes() >= LINE_READ_BUFFER_BYTES) {
            return;
        }
        const std::size_t wanted = std::max(capacity_ * 2, MAPPED_FROM_BYTES);
        void* grown = mapped_ == nullptr
                          ? ::mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                          : ::mremap(mapped_, capacity_, wanted, MREMAP_MAYMOVE);
        if (grown == MAP_FAILED) {
            throw std::bad_alloc();
        }
        // Only a hint: without huge pages the mapping works the same, page by page.
        static_cast<void>(::madvise(grown, wanted, MADV_HUGEPAGE));
        if (mapped_ == nullptr) {
            std::memcpy(grown, small_, size_);
        }
        mapped_ = static_cast<char*>(grown);
        capacity_ = wanted;
    }

    // Drops the first `count` bytes: the lines already handed over.
    void drop_front(std::size_t count) {
        if (count == 0) {
            return;
        }
        std::memmove(data(), data() + count, size_ - count);
        size_ -= count;
    }

  private:
    // A huge page: below it the bytes stay in the reader's own array.
    static constexpr std::size_t MAPPED_FROM_BYTES = 2u << 20;

    char* data() { return mapped_ != nullptr ? mapped_ : small_; }
    const char* data() const { return mapped_ != nullptr ? mapped_ : small_; }

    char small_[4 * LINE_READ_BUFFER_BYTES];
    char* mapped_ = nullptr;
    std::size_t capacity_ = sizeof small_;
    std::size_t size_ = 0;
};

}  // namespace

LinesEnd read_lines(UniqueFd stream, const LineHandler& on_line, std::size_t max_line_bytes) {
    PendingBytes pending;
    bool delivering = true;
    for (;;) {
        pending.make_room();
        const ssize_t got = ::read(stream.get(), pending.free_space(), pending.free_bytes());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        if (!delivering) {
            // Drained only, so the writer goes on; nothing is kept.
            continue;
        }
        // Only the new bytes can hold a line feed: the pending part was searched when it arrived, so a long line
        // costs its length once and not once per read.
        const std::size_t searched = pending.size();
        pending.grew_by(static_cast<std::size_t>(got));
        const std::string_view bytes = pending.view();
        std::size_t start = 0;
        std::size_t from = searched;
        for (std::size_t end; delivering && (end = bytes.find('\n', from)) != std::string_view::npos;
             start = from = end + 1) {
            if (end - start > max_line_bytes) {
                return LinesEnd::LineTooLong;
            }
            delivering = on_line(without_carriage_return(bytes.substr(start, end - start)));
        }
        if (delivering) {
            pending.drop_front(start);
            if (pending.size() > max_line_bytes) {
                return LinesEnd::LineTooLong;
            }
        } else {
            pending.clear();
        }
    }
    if (delivering && pending.size() > 0) {
        // Only a line feed ends a line, so a last line keeps a carriage return of its own.
        on_line(pending.view());
    }
    return LinesEnd::Ended;
}

}  // namespace calyvex::platform
