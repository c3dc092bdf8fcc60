// Reading and checking a --json request: its text, its one object, its keys.

#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "calendar-engine/requests/request.h"

namespace calyvex::calendar_engine::requests {

// The most a request text may hold.
inline constexpr std::size_t MAX_REQUEST_BYTES = std::size_t{1} << 20;

// Every failure below is a usage error (exit 2) whose text names a key at most, never a value.

// The request text: read from `stdin_fd` to its end when the argument is "-", else the argument itself.
// Fails with "Invalid request: larger than 1 MiB" or "Invalid request: cannot read standard input".
std::expected<std::string, std::string> request_text(std::string_view argument, int stdin_fd);

// The text, less one final LF or CRLF, as exactly one JSON object in which no object repeats a key.
std::expected<Request, std::string> parse_request(std::string_view text);

// The handler of the request's `command`, once each of its keys is present with its type. Unknown keys are ignored.
std::expected<const RequestHandler*, std::string> checked_handler(const Request& request);

}  // namespace calyvex::calendar_engine::requests
