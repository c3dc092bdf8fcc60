/*
 * Writes the run's single answer: the stderr line first when there is one, then the compact record
 * on stdout, with any failed write turning the exit code into 1.
 */
#include "calendar-engine/pipeline/run_context.h"

#include "calendar-engine/output.h"

namespace calyvex::calendar_engine::pipeline {

int answer(const RunContext& context, const Record& record, int exit_code, const std::string& error_line) {
    // A failed stderr write returns before stdout is tried, so no record is written then.
    if (!error_line.empty() && !write_line(context.stderr_fd, error_line)) {
        return 1;
    }
    return write_line(context.stdout_fd, compact(record)) ? exit_code : 1;
}

}  // namespace calyvex::calendar_engine::pipeline
