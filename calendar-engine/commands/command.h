#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "calendar-engine/engine_log.h"
#include "calendar-engine/records.h"

namespace calyvex::calendar_engine::commands {

// What a run hands its command: the log, the two output streams, and the input that `--json -` reads.
struct RunContext {
    const EngineLog& log;
    int stdout_fd = 1;
    int stderr_fd = 2;
    int stdin_fd = 0;
};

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

// Every sub-command the engine knows, one row each.
std::span<const Command> command_table();

// Writes the one stdout answer; when `error` is set, also its one stderr line (streaming commands pass "" for it).
// Gives `exit_code`, or 1 when the answer could not be written.
int answer(const RunContext& context, const Record& record, int exit_code, const std::string& error_line);

}  // namespace calyvex::calendar_engine::commands
