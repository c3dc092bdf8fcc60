// The text of --help, made from the tables of sub-commands, formats and option flags.

#pragma once

#include <span>
#include <string>

#include "calendar-engine/commands/command.h"

namespace calyvex::calendar_engine::command_line {

// What --help prints: every sub-command with its arguments, the formats convert writes and the option flags of convert
// and merge, each list read from its own table.
std::string help_text();

// --help: prints help_text() on standard output and gives 0.
int run_help(std::span<const std::string> arguments, const commands::RunContext& context);

}  // namespace calyvex::calendar_engine::command_line
