#pragma once

#include <string>
#include <vector>

#include "platform/folders.h"

namespace calyvex::discovery {

// The folders that a detection walks, in order: under the profile folder (HOME, when it is set and absolute)
// "Documents/Outlook Files", "AppData/Local/Microsoft/Outlook", "AppData/Roaming/Microsoft/Outlook", "Documents",
// "Desktop", "Downloads", "OneDrive" and "OneDrive - Personal"; then "Documents" under PUBLIC, when it is set,
// absolute and valid UTF-8. Read afresh on each call.
std::vector<std::string> detection_roots(const platform::EnvLookup& env = platform::process_env);

}  // namespace calyvex::discovery
