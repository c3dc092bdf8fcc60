#pragma once

// The outcome of an engine run as a command answers it.

#include <nlohmann/json.hpp>
#include <string>

#include "platform/process.h"

namespace calyvex::engine {

// The shell's own failure object of an engine run: exactly one key, `error`. It resolves a command; it is no
// rejection.
nlohmann::json failure_object(std::string text);

// The result convention of a finished engine run: the JSON value of its standard output whatever the exit code;
// without one, the failure object holding "Backend command failed: " and the collected standard error (decoded
// lossily, not trimmed; nothing when a reader took the stream) for a non-zero exit code, or the reading error of
// `parse_backend_output` for exit code 0.
nlohmann::json run_result(const platform::FinishedRun& run);

}  // namespace calyvex::engine
