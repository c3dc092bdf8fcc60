/*
 * Defines a command table in the commands namespace, with rows for explore, extract,
 * extract-attachment, convert, merge, --json and --service. Each row binds a name, a fixed or
 * minimum argument count, the usage text, the failure-record builder and the run function.
 */
#include "calendar-engine/commands/command.h"
#include "calendar-engine/commands/convert.h"
#include "calendar-engine/commands/convert_result.h"
#include "calendar-engine/commands/explore.h"
#include "calendar-engine/commands/extract.h"
#include "calendar-engine/commands/extract_attachment.h"
#include "calendar-engine/commands/json_command.h"
#include "calendar-engine/commands/merge.h"
#include "calendar-engine/commands/service.h"

namespace calyvex::calendar_engine::commands {

std::span<const Command> command_table() {
    // A trailing true marks variable arguments: the 0 is then only a minimum, and run_convert or
    // run_merge check the rest.
    static constexpr Command COMMANDS[] = {
        {"explore", 1, "Usage: calyvexEngine explore <file>", explore_failure, run_explore},
        {"extract", 2, "Usage: calyvexEngine extract <file> <folderId>", extract_failure, run_extract},
        {"extract-attachment", 3, "Usage: calyvexEngine extract-attachment <file> <itemId> <index>", attachment_failure,
         run_extract_attachment},
        {"convert", 0, CONVERT_USAGE, conversion_failure, run_convert, true},
        {"merge", 0, MERGE_USAGE, merge_failure, run_merge, true},
        {"--json", 1, JSON_USAGE, failure_object, run_json},
        {"--service", 0, "Usage: calyvexEngine --service", failure_object, run_service},
    };
    return COMMANDS;
}

}  // namespace calyvex::calendar_engine::commands
