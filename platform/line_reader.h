#pragma once

#include <cstddef>

#include "platform/process.h"
#include "platform/unique_fd.h"

namespace calyvex::platform {

// Bytes read from a stream at a time.
inline constexpr std::size_t LINE_READ_BUFFER_BYTES = 8192;

// Reads the stream to its end, handing `on_line` every line as it arrives (no length limit; the line feed and one
// carriage return directly before it removed; a last line without a line feed is handed over as it is). After the
// handler has answered false, or after a read error, nothing more is handed over; the stream is still drained after
// a false answer so that its writer goes on. Closes the stream when done.
void read_lines(UniqueFd stream, const LineHandler& on_line);

}  // namespace calyvex::platform
