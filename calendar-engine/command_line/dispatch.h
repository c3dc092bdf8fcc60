// The engine's command line: the table of sub-commands and the dispatch that runs the one the
// arguments name.

#pragma once

#include <span>
#include <string>
#include <vector>

#include "calendar-engine/commands/command.h"

namespace calyvex::calendar_engine::command_line {

// Every sub-command the engine knows, one row each: the commands of commands/ and the request channel of requests/.
std::span<const commands::Command> command_table();

// The usage text of a command line that is wrong as a whole.
inline constexpr std::string_view USAGE = "Usage: calyvexEngine <command> \xE2\x80\xA6";

// Runs the command line (the arguments after the program) and gives the exit code: the command's own, or 2 with the
// failure object for an unknown sub-command and the command's record for a wrong argument list.
int dispatch(const std::vector<std::string>& arguments, const pipeline::RunContext& context);

// The name a run goes by in the log: the sub-command when known, else "usage".
std::string run_name(const std::vector<std::string>& arguments);

}  // namespace calyvex::calendar_engine::command_line
