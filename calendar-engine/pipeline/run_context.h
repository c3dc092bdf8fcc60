// What a run hands its command (the log, the streams, the request input) and the writing of
// its one answer.

#pragma once

#include <string>

#include "calendar-engine/engine_log.h"
#include "calendar-engine/records.h"

namespace calyvex::calendar_engine::pipeline {

// What a run hands its command: the log, the two output streams, and the input that `--json -` reads.
struct RunContext {
    const EngineLog& log;
    int stdout_fd = 1;
    int stderr_fd = 2;
    int stdin_fd = 0;
};

// Writes the one stdout answer; when `error` is set, also its one stderr line (streaming commands pass "" for it).
// Gives `exit_code`, or 1 when the answer could not be written.
int answer(const RunContext& context, const Record& record, int exit_code, const std::string& error_line);

}  // namespace calyvex::calendar_engine::pipeline
