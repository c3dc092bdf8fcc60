/*
 * Lists every sub-command as one constant row: name, fixed or minimum argument count, usage text,
 * the builder of its failure record and its run function. dispatch searches these rows by the
 * first argument, and help_text walks them in order to print each usage.
 */
#include "calendar-engine/command_line/dispatch.h"
#include "calendar-engine/command_line/help.h"
#include "calendar-engine/commands/convert.h"
#include "calendar-engine/commands/explore.h"
#include "calendar-engine/commands/extract.h"
#include "calendar-engine/commands/extract_attachment.h"
#include "calendar-engine/commands/merge.h"
#include "calendar-engine/commands/service.h"
#include "calendar-engine/pipeline/answer_records.h"
#include "calendar-engine/requests/json_command.h"

namespace calyvex::calendar_engine::command_line {

std::span<const commands::Command> command_table() {
    using namespace commands;
    // convert and merge end with true, so their 0 is only a minimum and they check their own
    // argument lists.
    static constexpr Command COMMANDS[] = {
        {"explore", 1, "Usage: calyvexEngine explore <file>", explore_failure, run_explore},
        {"extract", 2, "Usage: calyvexEngine extract <file> <folderId>", extract_failure, run_extract},
        {"extract-attachment", 3, "Usage: calyvexEngine extract-attachment <file> <itemId> <index>", attachment_failure,
         run_extract_attachment},
        {"convert", 0, CONVERT_USAGE, pipeline::conversion_failure, run_convert, true},
        {"merge", 0, MERGE_USAGE, pipeline::merge_failure, run_merge, true},
        {"--json", 1, requests::JSON_USAGE, failure_object, requests::run_json},
        {"--service", 0, "Usage: calyvexEngine --service", failure_object, run_service},
        {"--help", 0, "Usage: calyvexEngine --help", failure_object, run_help},
    };
    return COMMANDS;
}

}  // namespace calyvex::calendar_engine::command_line
