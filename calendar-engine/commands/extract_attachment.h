// The extract-attachment sub-command: one inline attachment's bytes, media type and safe
// file name.

#pragma once

#include <optional>

#include "calendar-engine/commands/command.h"

namespace calyvex::calendar_engine::commands {

// The attachment index argument: a signed 32-bit decimal, an optional '-' then digits, nothing else.
std::optional<int> parse_index(std::string_view text);

// extract-attachment <file> <itemId> <index>: the inline attachment's bytes in base64 with its media type and safe
// file name.
int run_extract_attachment(std::span<const std::string> arguments, const RunContext& context);

}  // namespace calyvex::calendar_engine::commands
