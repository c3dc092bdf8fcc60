/*
 * Turns a finished engine run into the command's JSON answer. Readable standard output wins
 * whatever the exit code; a non-zero exit without it reports the lossily decoded standard error;
 * exit code 0 reports the output reader's own error.
 */
#include "engine/run_result.h"

#include "engine/backend_output.h"
#include "platform/utf8.h"

namespace calyvex::engine {

nlohmann::json failure_object(std::string text) {
    return nlohmann::json{{"error", std::move(text)}};
}

nlohmann::json run_result(const platform::FinishedRun& run) {
    auto value = parse_backend_output(run.stdout_bytes);
    if (value) {
        return std::move(*value);
    }
    if (run.exit_code != 0) {
        return failure_object("Backend command failed: " + platform::utf8_lossy(run.stderr_bytes));
    }
    return failure_object(std::move(value.error()));
}

}  // namespace calyvex::engine
