#pragma once

// Reading a stream line by line, with a bound on a line's length.

#include <cstddef>

#include "platform/process.h"
#include "platform/unique_fd.h"

namespace calyvex::platform {

// Bytes read from a stream at a time.
inline constexpr std::size_t LINE_READ_BUFFER_BYTES = 8192;

// The longest line a reader takes by default: far above any line the engine writes (its largest, an item of a
// calendar, is bounded by the 256 MiB it reads of one component), and below what would exhaust the shell's memory.
inline constexpr std::size_t MAX_LINE_BYTES = std::size_t{1} << 30;

// How a reading ended.
enum class LinesEnd {
    Ended,        // the end of the stream, a read error, or the handler's false answer followed by the stream's end
    LineTooLong,  // a line outgrew the bound; it was not handed over, and the stream was closed at once
};

// Reads the stream to its end, handing `on_line` every line as it arrives (the line feed and one carriage return
// directly before it removed; a last line without a line feed is handed over as it is). After the handler has
// answered false, or after a read error, nothing more is handed over; the stream is still drained after a false
// answer so that its writer goes on. A line longer than `max_line_bytes` ends the reading at once: its writer then
// meets a closed pipe rather than a reader that stores its bytes without end. Closes the stream when done.
LinesEnd read_lines(UniqueFd stream, const LineHandler& on_line, std::size_t max_line_bytes = MAX_LINE_BYTES);

}  // namespace calyvex::platform
