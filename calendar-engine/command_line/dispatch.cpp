/*
 * Picks a sub-command by matching the first argument against the command table, checks how many
 * arguments follow, and runs the command on them. A missing or unknown name, or a wrong count,
 * logs an error and answers with exit code 2.
 */
#include "calendar-engine/command_line/dispatch.h"

#include "calendar-engine/output.h"

namespace calyvex::calendar_engine::command_line {
namespace {

// Exact, linear match on the name; an empty argument list finds nothing, so it takes the
// unknown-command path.
const commands::Command* find(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return nullptr;
    }
    const auto table = command_table();
    for (const commands::Command& command : table) {
        if (command.name == arguments.front()) {
            return &command;
        }
    }
    return nullptr;
}

}  // namespace

std::string run_name(const std::vector<std::string>& arguments) {
    const commands::Command* command = find(arguments);
    return command ? std::string(command->name) : "usage";
}

int dispatch(const std::vector<std::string>& arguments, const pipeline::RunContext& context) {
    const commands::Command* command = find(arguments);
    if (command == nullptr) {
        context.log.error("Unknown command line");
        return answer(context, failure_object(std::string(USAGE)), 2, std::string(USAGE));
    }
    // Counts the arguments after the name. Example: "extract a.ics 7" gives 2, matching extract's
    // fixed count; for convert, whose minimum is 0, every count fits.
    const std::size_t given = arguments.size() - 1;
    const bool fits = command->variable_arguments ? given >= command->argument_count : given == command->argument_count;
    if (!fits) {
        const std::string usage(command->usage);
        context.log.error(usage);
        return answer(context, command->failure_record(usage), 2, usage);
    }
    // subspan(1) drops the name, so each command reads its own arguments from index 0.
    return command->run(std::span(arguments).subspan(1), context);
}

}  // namespace calyvex::calendar_engine::command_line
