#pragma once

// The progress lines of an engine run's standard error.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace calyvex::engine {

// One "PROGRESS:<current>:<total>:<message>" line of an engine run's standard error, as every run kind reads it.
struct ProgressLine {
    std::int32_t current = 0;
    std::int32_t total = 0;
    std::string message;
};

// Reads a line that begins with exactly "PROGRESS:" and holds at least two ':'-separated fields after it; a field
// that is not a signed 32-bit decimal reads as 0, and the message is the third field only (cut at its first ':').
// Any other line gives nothing.
std::optional<ProgressLine> read_progress_line(std::string_view line);

}  // namespace calyvex::engine
