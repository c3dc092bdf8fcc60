#include "calendar-engine/reader/line_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace calyvex::calendar_engine {
namespace {

constexpr std::size_t CHUNK_BYTES = 256 * 1024;

void append_capped(std::string& target, std::uint64_t already, const char* data, std::size_t size, std::uint64_t cap) {
    if (already >= cap) {
        return;
    }
    const std::uint64_t room = cap - already;
    target.append(data, size < room ? size : static_cast<std::size_t>(room));
}

}  // namespace

std::expected<LineSource, std::string> LineSource::open(const std::string& path) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come; only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return std::unexpected(std::string("Cannot open calendar file: ") + std::strerror(errno));
    }
    struct stat info {};
    std::string refusal;
    if (fstat(fd, &info) != 0) {
        refusal = std::strerror(errno);
    } else if (S_ISDIR(info.st_mode)) {
        refusal = std::strerror(EISDIR);
    } else if (!S_ISREG(info.st_mode)) {
        refusal = "Not a regular file";
    }
    if (!refusal.empty()) {
        ::close(fd);
        return std::unexpected("Cannot open calendar file: " + refusal);
    }
    return LineSource(fd);
}

std::expected<FileIdentity, std::string> LineSource::identity() const {
    struct stat info {};
    if (fstat(fd_, &info) != 0) {
        return std::unexpected(std::string("Cannot read calendar file: ") + std::strerror(errno));
    }
    return FileIdentity::of(info);
}

LineSource::LineSource(int fd) : fd_(fd), buffer_(new char[CHUNK_BYTES]) {}

LineSource::LineSource(LineSource&& other) noexcept
    : fd_(other.fd_),
      buffer_(std::move(other.buffer_)),
      buffer_offset_(other.buffer_offset_),
      pos_(other.pos_),
      end_(other.end_),
      eof_(other.eof_),
      started_(other.started_),
      keep_raw_(other.keep_raw_),
      lf_(other.lf_),
      cr_(other.cr_),
      digest_(other.digest_) {
    other.fd_ = -1;
}

LineSource::~LineSource() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::expected<bool, std::string> LineSource::fill() {
    if (eof_) {
        return false;
    }
    buffer_offset_ += end_;
    pos_ = 0;
    end_ = 0;
    lf_.known = false;
    cr_.known = false;
    for (;;) {
        const ssize_t got = ::read(fd_, buffer_.get(), CHUNK_BYTES);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::unexpected(std::string("Cannot read calendar file: ") + std::strerror(errno));
        }
        if (got == 0) {
            eof_ = true;
            return false;
        }
        end_ = static_cast<std::size_t>(got);
        if (digest_ != nullptr) {
            digest_->add(buffer_.get(), end_);
        }
        return true;
    }
}

std::size_t LineSource::next_byte(ByteMark& mark, char byte) {
    // Each search starts where the last one ended, so a file without that byte is still scanned once, not per line.
    if (!mark.known || mark.at < pos_) {
        const void* found = std::memchr(buffer_.get() + pos_, byte, end_ - pos_);
        mark.at = found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.get()) : end_;
        mark.known = true;
    }
    return mark.at;
}

std::expected<int, std::string> LineSource::peek() {
    if (pos_ == end_) {
        auto filled = fill();
        if (!filled) {
            return std::unexpected(filled.error());
        }
        if (!*filled) {
            return -1;
        }
    }
    return static_cast<unsigned char>(buffer_[pos_]);
}

std::expected<bool, std::string> LineSource::read_physical(LogicalLine& line, bool continuation, bool keep_text) {
    bool any = false;
    // A continuation line's first blank is the fold itself, not content.
    bool skip_fold_blank = continuation;
    for (;;) {
        auto next = peek();
        if (!next) {
            return std::unexpected(next.error());
        }
        if (*next < 0) {
            return any;
        }
        any = true;
        const char* begin = buffer_.get() + pos_;
        const std::size_t available = end_ - pos_;
        const std::size_t stop_at = std::min(next_byte(lf_, '\n'), next_byte(cr_, '\r'));
        const char* stop = stop_at < end_ ? buffer_.get() + stop_at : nullptr;
        const std::size_t content = stop ? stop_at - pos_ : available;

        std::size_t head_from = 0;
        if (skip_fold_blank && content > 0) {
            head_from = 1;
            skip_fold_blank = false;
        }
        if (keep_text && content > head_from && line.head.size() < MAX_HEAD_BYTES) {
            const std::size_t room = MAX_HEAD_BYTES - line.head.size();
            const std::size_t take = content - head_from < room ? content - head_from : room;
            line.head.append(begin + head_from, take);
        }
        std::size_t consumed = content;
        if (stop) {
            consumed += 1;
        }
        if (keep_text && keep_raw_) {
            append_capped(line.raw, line.raw_size, begin, consumed, MAX_COMPONENT_BYTES);
        }
        line.raw_size += consumed;
        pos_ += consumed;
        if (!stop) {
            continue;
        }
        if (*stop == '\r') {
            auto after = peek();
            if (!after) {
                return std::unexpected(after.error());
            }
            if (*after == '\n') {
                if (keep_text && keep_raw_) {
                    append_capped(line.raw, line.raw_size, "\n", 1, MAX_COMPONENT_BYTES);
                }
                line.raw_size += 1;
                ++pos_;
            }
        }
        return true;
    }
}

std::expected<bool, std::string> LineSource::next(LogicalLine& line) {
    line.head.clear();
    line.raw.clear();
    line.raw_size = 0;
    if (!started_) {
        started_ = true;
        auto first = peek();
        if (!first) {
            return std::unexpected(first.error());
        }
        // The mark may straddle a refill only on a file under three bytes, where it cannot be whole anyway.
        if (end_ - pos_ >= 3 && std::memcmp(buffer_.get() + pos_, "\xEF\xBB\xBF", 3) == 0) {
            pos_ += 3;
        }
    }
    auto got = read_physical(line, false, true);
    if (!got || !*got) {
        return got;
    }
    for (;;) {
        auto next = peek();
        if (!next) {
            return std::unexpected(next.error());
        }
        if (*next != ' ' && *next != '\t') {
            return true;
        }
        auto more = read_physical(line, true, true);
        if (!more) {
            return std::unexpected(more.error());
        }
    }
}

}  // namespace calyvex::calendar_engine

namespace calyvex::calendar_engine {

std::expected<std::uint64_t, std::string> LineSource::skip_lines_not_starting_with(std::string_view first_bytes) {
    LogicalLine skipped;
    for (;;) {
        auto next = peek();
        if (!next) {
            return std::unexpected(next.error());
        }
        if (*next < 0 || first_bytes.find(static_cast<char>(*next)) != std::string_view::npos) {
            return skipped.raw_size;
        }
        // A line that begins with a blank continues the one before; it is skipped with it.
        auto got = read_physical(skipped, false, false);
        if (!got) {
            return std::unexpected(got.error());
        }
        for (;;) {
            auto after = peek();
            if (!after) {
                return std::unexpected(after.error());
            }
            if (*after != ' ' && *after != '\t') {
                break;
            }
            if (auto more = read_physical(skipped, true, false); !more) {
                return std::unexpected(more.error());
            }
        }
    }
}

}  // namespace calyvex::calendar_engine
