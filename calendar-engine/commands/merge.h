// The merge sub-command: the chosen items of several calendars as one mailbox file.

#pragma once

#include <span>
#include <string>

#include "calendar-engine/commands/command.h"

namespace calyvex::calendar_engine::commands {

inline constexpr std::string_view MERGE_USAGE =
    "Usage: calyvexEngine merge <outFile> [<--flag> <value>]\xE2\x80\xA6 -- [<input>\xE2\x80\xA6]";

// merge <outFile> [<--flag> <value>]… -- [<input>…]: the selected items of every input, in input order, as one
// MBOX file.
int run_merge(std::span<const std::string> arguments, const RunContext& context);

}  // namespace calyvex::calendar_engine::commands
