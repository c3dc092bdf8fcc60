#pragma once

// Feeding a child's standard input and reading its outputs at once.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace calyvex::platform {

// The child's streams as the parent holds them; an invalid descriptor takes no part.
struct PumpedStreams {
    UniqueFd stdin_writer;
    std::string_view stdin_bytes;
    UniqueFd stdout_reader;
    UniqueFd stderr_reader;
    // The most bytes collected of each output stream.
    std::size_t max_output_bytes = std::size_t{1} << 30;
};

struct CollectedOutput {
    std::string stdout_bytes;
    std::string stderr_bytes;
};

// Writes the request bytes and closes standard input, and reads both output streams to their end, all at once with
// poll, so that a child blocked on a full pipe never waits for the parent. A child that stops reading its input
// early only cuts the request short. Fails with the system's description when a stream cannot be read, and with
// "Engine output is longer than {n} bytes" as soon as one stream passes the bound.
std::expected<CollectedOutput, std::string> pump_streams(PumpedStreams streams);

}  // namespace calyvex::platform
