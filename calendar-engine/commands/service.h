// The engine as a service: a banner, then one answer per request line until the input ends.

#pragma once

#include <span>
#include <string>

#include "calendar-engine/commands/command.h"

namespace calyvex::calendar_engine::commands {

// The engine's version, as the service's banner and its "version" answer give it.
inline constexpr const char* ENGINE_VERSION = "0.1.0";

// Request lines longer than this are discarded unread, so a runaway writer cannot make the service grow without end.
inline constexpr std::size_t MAX_REQUEST_LINE_BYTES = 1 << 20;

// `--service`: writes the banner, then answers one request line of `input_fd` at a time ("ping", "exit", "version";
// any other command is refused by name) until "exit" or the end of the input, and gives 0. A line that is not a
// request gets no answer and one standard-error note; the service goes on.
int serve_requests(int input_fd, const RunContext& context);

// The command-table entry: serves the requests of standard input.
int run_service(std::span<const std::string> arguments, const RunContext& context);

}  // namespace calyvex::calendar_engine::commands
