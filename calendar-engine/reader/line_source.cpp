#include "calendar-engine/reader/line_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

namespace calyvex::calendar_engine {
namespace {

void append_capped(std::string& target, std::uint64_t already, const char* data, std::size_t size, std::uint64_t cap) {
    if (already >= cap) {
        return;
    }
    const std::uint64_t room = cap - already;
    target.append(data, size < room ? size : static_cast<std::size_t>(room));
}

const ByteSet LINE_ENDS{"\r\n"};

// The first CR or LF in data[from, end), or `end` when there is none.
std::size_t find_line_end(const char* data, std::size_t from, std::size_t end) {
    for (; from + ByteSet::BLOCK <= end; from += ByteSet::BLOCK) {
        if (const unsigned ends = LINE_ENDS.members_in_block(data + from); ends != 0) {
            return from + static_cast<std::size_t>(std::countr_zero(ends));
        }
    }
    for (; from < end; ++from) {
        if (LINE_ENDS.contains(data[from])) {
            return from;
        }
    }
    return end;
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

LineSource::LineSource(int fd) : fd_(fd), buffer_(new char[BUFFER_BYTES]) {}

LineSource::LineSource(LineSource&& other) noexcept
    : fd_(other.fd_),
      buffer_(std::move(other.buffer_)),
      buffer_offset_(other.buffer_offset_),
      pos_(other.pos_),
      end_(other.end_),
      eof_(other.eof_),
      started_(other.started_),
      keep_raw_(other.keep_raw_),
      digest_(other.digest_),
      stop_bytes_(std::move(other.stop_bytes_)),
      stops_(other.stops_) {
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
    // The unread bytes stay, so a line cut by the end of the last read lies whole in the buffer after this one.
    // Callers leave room: the unread bytes never fill the whole buffer here.
    const std::size_t unread = end_ - pos_;
    if (unread > 0 && pos_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + pos_, unread);
    }
    buffer_offset_ += pos_;
    pos_ = 0;
    end_ = unread;
    for (;;) {
        const ssize_t got = ::read(fd_, buffer_.get() + end_, BUFFER_BYTES - end_);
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
        if (digest_ != nullptr) {
            digest_->add(buffer_.get() + end_, static_cast<std::size_t>(got));
        }
        end_ += static_cast<std::size_t>(got);
        return true;
    }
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

std::size_t LineSource::logical_line_end(bool& folded) {
    folded = false;
    // At the end of the file what is left is the last line, whatever ends it.
    const std::size_t unknown = eof_ ? end_ : NOT_IN_BUFFER;
    std::size_t at = pos_;
    for (;;) {
        const std::size_t stop = find_line_end(buffer_.get(), at, end_);
        if (stop == end_) {
            return unknown;
        }
        std::size_t after = stop + 1;
        if (buffer_[stop] == '\r') {
            if (after == end_) {
                return unknown;
            }
            if (buffer_[after] == '\n') {
                ++after;
            }
        }
        if (after == end_) {
            return unknown;
        }
        if (buffer_[after] != ' ' && buffer_[after] != '\t') {
            return after;
        }
        folded = true;
        at = after;
    }
}

std::expected<std::size_t, std::string> LineSource::buffer_whole_line(bool& folded) {
    for (;;) {
        if (pos_ < end_) {
            const std::size_t stop = logical_line_end(folded);
            if (stop != NOT_IN_BUFFER || end_ - pos_ == BUFFER_BYTES) {
                return stop;
            }
        } else if (eof_) {
            return NOT_IN_BUFFER;
        }
        if (auto filled = fill(); !filled) {
            return std::unexpected(filled.error());
        }
    }
}

void LineSource::take_from_buffer(LogicalLine& line, std::size_t stop, bool folded) {
    const std::string_view bytes(buffer_.get() + pos_, stop - pos_);
    pos_ = stop;
    line.raw_size = bytes.size();
    line.raw = keep_raw_ ? bytes : std::string_view();
    if (!folded) {
        std::string_view content = bytes;
        if (content.ends_with('\n')) {
            content.remove_suffix(1);
        }
        if (content.ends_with('\r')) {
            content.remove_suffix(1);
        }
        line.head = content.substr(0, MAX_HEAD_BYTES);
        return;
    }
    // A folded line's head joins its pieces, each continuation without the blank that folds it.
    line.head_storage.clear();
    std::string_view rest = bytes;
    for (std::size_t from = 0; !rest.empty() && line.head_storage.size() < MAX_HEAD_BYTES; from = 1) {
        const std::size_t content = find_line_end(rest.data(), 0, rest.size());
        if (content > from) {
            const std::size_t room = MAX_HEAD_BYTES - line.head_storage.size();
            line.head_storage.append(rest.substr(from, std::min(content - from, room)));
        }
        std::size_t after = content;
        if (after < rest.size()) {
            after += rest.substr(after).starts_with("\r\n") ? 2 : 1;
        }
        rest.remove_prefix(after);
    }
    line.head = line.head_storage;
}

std::expected<bool, std::string> LineSource::read_physical(LogicalLine& line, bool continuation) {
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
        const std::size_t stop_at = find_line_end(buffer_.get(), pos_, end_);
        const char* stop = stop_at < end_ ? buffer_.get() + stop_at : nullptr;
        const std::size_t content = stop ? stop_at - pos_ : available;

        std::size_t head_from = 0;
        if (skip_fold_blank && content > 0) {
            head_from = 1;
            skip_fold_blank = false;
        }
        if (content > head_from && line.head_storage.size() < MAX_HEAD_BYTES) {
            const std::size_t room = MAX_HEAD_BYTES - line.head_storage.size();
            const std::size_t take = content - head_from < room ? content - head_from : room;
            line.head_storage.append(begin + head_from, take);
        }
        std::size_t consumed = content;
        if (stop) {
            consumed += 1;
        }
        if (keep_raw_) {
            append_capped(line.raw_storage, line.raw_size, begin, consumed, MAX_COMPONENT_BYTES);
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
                if (keep_raw_) {
                    append_capped(line.raw_storage, line.raw_size, "\n", 1, MAX_COMPONENT_BYTES);
                }
                line.raw_size += 1;
                ++pos_;
            }
        }
        return true;
    }
}

std::expected<bool, std::string> LineSource::gather_long_line(LogicalLine& line) {
    line.head_storage.clear();
    line.raw_storage.clear();
    line.raw_size = 0;
    auto got = read_physical(line, false);
    if (!got || !*got) {
        return got;
    }
    for (;;) {
        auto next = peek();
        if (!next) {
            return std::unexpected(next.error());
        }
        if (*next != ' ' && *next != '\t') {
            break;
        }
        if (auto more = read_physical(line, true); !more) {
            return std::unexpected(more.error());
        }
    }
    line.head = line.head_storage;
    line.raw = line.raw_storage;
    return true;
}

std::expected<bool, std::string> LineSource::next(LogicalLine& line) {
    line.head = {};
    line.raw = {};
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
    bool folded = false;
    auto stop = buffer_whole_line(folded);
    if (!stop) {
        return std::unexpected(stop.error());
    }
    if (*stop != NOT_IN_BUFFER) {
        take_from_buffer(line, *stop, folded);
        return true;
    }
    if (pos_ == end_) {
        return false;
    }
    return gather_long_line(line);
}

}  // namespace calyvex::calendar_engine

namespace calyvex::calendar_engine {

std::expected<std::uint64_t, std::string> LineSource::skip_lines_not_starting_with(std::string_view first_bytes) {
    if (first_bytes != stop_bytes_) {
        stop_bytes_ = first_bytes;
        stops_ = ByteSet(first_bytes);
    }
    // A line that continues another begins with a blank, which is never one of `first_bytes`, so it goes with the
    // line it continues; the LF of a CRLF goes as a line of its own. So the next line to stop at begins right after
    // a CR or LF with one of `first_bytes`, and a block of the buffer without one is passed over whole.
    const std::uint64_t start = position();
    bool at_line_start = true;
    for (;;) {
        if (pos_ == end_) {
            auto filled = fill();
            if (!filled) {
                return std::unexpected(filled.error());
            }
            if (!*filled) {
                return position() - start;
            }
        }
        const char* const data = buffer_.get();
        if (at_line_start && stops_.contains(data[pos_])) {
            return position() - start;
        }
        std::size_t at = pos_;
        for (; at + ByteSet::BLOCK < end_; at += ByteSet::BLOCK) {
            const unsigned ends = LINE_ENDS.members_in_block(data + at);
            if (ends == 0) {
                continue;
            }
            // Bit i: a line starts at at + 1 + i with a byte to stop at.
            if (const unsigned found = ends & stops_.members_in_block(data + at + 1); found != 0) {
                pos_ = at + 1 + static_cast<std::size_t>(std::countr_zero(found));
                return position() - start;
            }
        }
        for (; at + 1 < end_; ++at) {
            if (LINE_ENDS.contains(data[at]) && stops_.contains(data[at + 1])) {
                pos_ = at + 1;
                return position() - start;
            }
        }
        // Whether the next read begins a line depends on the last byte of this one.
        at_line_start = LINE_ENDS.contains(data[end_ - 1]);
        pos_ = end_;
    }
}

}  // namespace calyvex::calendar_engine
