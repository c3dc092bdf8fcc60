// Writing to the engine's standard streams: whole writes, and lines that never interleave with another
// writer's.

#pragma once

#include <string_view>

namespace calyvex::calendar_engine {

// Writes all bytes, retrying partial writes; false once the reader has gone (EPIPE) or writing fails.
bool write_all(int fd, std::string_view bytes);

// Writes the line and its LF with one write() call where the system allows, so lines of concurrent writers and of
// one stream never interleave.
bool write_line(int fd, std::string_view line);

}  // namespace calyvex::calendar_engine
