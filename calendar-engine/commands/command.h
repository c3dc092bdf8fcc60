// What a sub-command is to the command table: its name, its usage, its argument count and the
// function that runs it.

#pragma once

#include <span>
#include <string>
#include <string_view>

#include "calendar-engine/pipeline/run_context.h"
#include "calendar-engine/records.h"

namespace calyvex::calendar_engine::commands {

// The commands run in the pipeline's context.
using RunContext = pipeline::RunContext;

// One sub-command. Arguments are read by position only, so a value beginning with "-" is whatever its position says.
struct Command {
    std::string_view name;
    std::size_t argument_count;  // after the sub-command itself
    std::string_view usage;      // the Error of a wrong argument list
    Record (*failure_record)(const std::string& error);
    // Runs with exactly `argument_count` arguments; writes the answer itself and gives the exit code.
    int (*run)(std::span<const std::string> arguments, const RunContext& context);
    // The command reads its own argument list (convert, merge): `argument_count` is then the least it takes.
    bool variable_arguments = false;
};

}  // namespace calyvex::calendar_engine::commands
