// The convert sub-command: reads its command line into a ConvertRequest and hands it to the run.

#pragma once

#include <span>
#include <string>

#include "calendar-engine/commands/command.h"

namespace calyvex::calendar_engine::commands {

inline constexpr std::string_view CONVERT_USAGE =
    "Usage: calyvexEngine convert <file> <FORMAT> <outDir> <itemId>|all --pause-file <path> [<--flag> <value>]"
    "\xE2\x80\xA6";

// convert <file> <FORMAT> <outDir> <itemId>|all --pause-file <path> [<--flag> <value>]…
int run_convert(std::span<const std::string> arguments, const RunContext& context);

}  // namespace calyvex::calendar_engine::commands
