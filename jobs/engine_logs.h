#pragma once

#include <expected>
#include <string>
#include <vector>

#include "platform/folders.h"

namespace calyvex::jobs {

// The lines of the newest regular file in the engine's log folder (links followed; of equal times the first listed
// wins), split at line feeds with a carriage return before one dropped. An absent folder or one without regular
// files gives no lines. Fails with "APPDATA not set" when there is no application-data root, and with the system's
// description when the folder cannot be listed or the newest file cannot be read as UTF-8 text.
std::expected<std::vector<std::string>, std::string> pst_read_logs(
    const platform::EnvLookup& env = platform::process_env);

}  // namespace calyvex::jobs
