// The explore sub-command: the file's one folder and its item count.

#pragma once

#include "calendar-engine/commands/command.h"

namespace calyvex::calendar_engine::commands {

// explore <file>: the one folder of the file with its exact item count, from the line scan alone.
int run_explore(std::span<const std::string> arguments, const RunContext& context);

}  // namespace calyvex::calendar_engine::commands
