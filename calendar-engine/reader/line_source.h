// A calendar file as a stream of logical lines (folded lines joined), read in bounded memory.

#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "calendar-engine/file_identity.h"
#include "calendar-engine/reader/byte_set.h"

namespace calyvex::calendar_engine {

// Components larger than this are counted and listed but not kept, so memory stays bounded on hostile files.
inline constexpr std::uint64_t MAX_COMPONENT_BYTES = 256ull << 20;

// One logical line: a physical line plus the lines that continue it (those beginning with a blank or a tab). head and
// raw are views, valid until the next call on the source that gave the line: into the source's buffer when the line
// lies whole in it, which is the rule, else into the line's own storage.
struct LogicalLine {
    std::string_view head;       // unfolded content without line ends, cut after MAX_HEAD_BYTES
    std::string_view raw;        // the bytes as in the file, line ends included, cut after MAX_COMPONENT_BYTES
    std::uint64_t raw_size = 0;  // the full byte length in the file
    // Where head and raw are gathered when the view cannot point into the buffer: a folded head, a line longer than
    // the buffer.
    std::string head_storage;
    std::string raw_storage;
};

// Reads a file as a stream of logical lines: a leading UTF-8 byte-order mark is skipped, and lines end at CRLF, LF or
// a bare CR. The file is never read whole; it is read in large pieces, and a line that lies whole in one is given as
// a view into it, not copied.
class LineSource {
  public:
    static constexpr std::size_t MAX_HEAD_BYTES = 64 * 1024;
    // The size of the buffer, and of a read: a logical line longer than this is gathered piece by piece.
    static constexpr std::size_t BUFFER_BYTES = 256 * 1024;

    // Opens the file read-only. Fails with "Cannot open calendar file: <reason>", a folder included.
    static std::expected<LineSource, std::string> open(const std::string& path);

    LineSource(LineSource&& other) noexcept;
    LineSource& operator=(LineSource&&) = delete;
    ~LineSource();

    // The next logical line into `line`: true, or false at the end of the file. Fails with "Cannot read calendar
    // file: <reason>".
    std::expected<bool, std::string> next(LogicalLine& line);

    // Skips, without copying, every logical line from here on whose first byte is none of `first_bytes`, and gives
    // their byte count; it stops before a line that begins with one of them, or at the end of the file.
    std::expected<std::uint64_t, std::string> skip_lines_not_starting_with(std::string_view first_bytes);

    // The byte position in the file where the next line starts.
    std::uint64_t position() const { return buffer_offset_ + pos_; }

    // The identity of the open file as it stands now.
    std::expected<FileIdentity, std::string> identity() const;
    // Every byte read from here on is also added to `digest`, which outlives the source.
    void digest_into(ContentDigest* digest) { digest_ = digest; }

    // Whether later lines keep their raw bytes; without them only raw_size is known, which spares memory on long
    // lines that nobody reads.
    void keep_raw(bool keep) { keep_raw_ = keep; }

  private:
    explicit LineSource(int fd);
    // The next byte without consuming it, -1 at the end; refills the buffer.
    std::expected<int, std::string> peek();
    // Moves the unread bytes to the front of the buffer and reads more behind them: true when it read any, false at
    // the end of the file.
    std::expected<bool, std::string> fill();
    // Where the logical line that starts at pos_ ends in the buffer, just past its last line end, or NOT_IN_BUFFER
    // while the buffer does not hold all of it and the byte after it (which tells whether a fold follows).
    static constexpr std::size_t NOT_IN_BUFFER = static_cast<std::size_t>(-1);
    std::size_t logical_line_end(bool& folded);
    // Gives the line from pos_ to `stop` as views into the buffer (its head gathered when it is folded).
    void take_from_buffer(LogicalLine& line, std::size_t stop, bool folded);
    // Reads a line longer than the buffer piece by piece.
    std::expected<bool, std::string> gather_long_line(LogicalLine& line);
    // Appends one physical line (content to head, bytes to raw when kept); false at the end of the file.
    std::expected<bool, std::string> read_physical(LogicalLine& line, bool continuation);
    // Makes the buffer hold the whole logical line at pos_ when it fits: its end (logical_line_end), or
    // NOT_IN_BUFFER when the line is longer than the buffer or the file has ended (pos_ == end_ then).
    std::expected<std::size_t, std::string> buffer_whole_line(bool& folded);

    int fd_ = -1;
    // Left uninitialised: each read fills what it uses, and a run opens the file more than once.
    std::unique_ptr<char[]> buffer_;
    // The file position of the buffer's first byte.
    std::uint64_t buffer_offset_ = 0;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    bool started_ = false;
    bool keep_raw_ = true;
    ContentDigest* digest_ = nullptr;
    // The first bytes the last skip stopped at, and their set.
    std::string stop_bytes_;
    ByteSet stops_;
};

}  // namespace calyvex::calendar_engine
