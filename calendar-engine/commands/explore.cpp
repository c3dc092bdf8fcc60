/*
 * Scans the calendar file named by the first argument and answers with the counts the scan found,
 * or with the scan's error and exit code 1. The timer spans the whole run, so the logged time
 * includes the scan.
 */
#include "calendar-engine/commands/explore.h"

#include "calendar-engine/commands/run_timer.h"
#include "calendar-engine/reader/calendar_file.h"

namespace calyvex::calendar_engine::commands {

// The caller must pass at least one argument, since arguments[0] is read without a check.
int run_explore(std::span<const std::string> arguments, const RunContext& context) {
    const RunTimer timer;
    const std::string& path = arguments[0];
    context.log.info("explore " + path);
    auto summary = scan_calendar(path, false, context.log);
    if (!summary) {
        context.log.error(summary.error());
        // On failure the scan's error text is also passed as the answer's last argument.
        return answer(context, explore_failure(summary.error()), 1, summary.error());
    }
    context.log.info("Explored " + std::to_string(summary->item_count) + " items in " +
                     std::to_string(summary->calendar_count) + " calendars in " + timer.elapsed_text());
    return answer(context, explore_result(*summary), 0, "");
}

}  // namespace calyvex::calendar_engine::commands
