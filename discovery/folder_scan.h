#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "state/file_entry.h"

namespace calyvex::discovery {

// The folder scan's walker: appends every ".ics" file under `folder` down to level 3 (the folder itself is level 0),
// skipping hidden, temporary, cache, package and local application-data folders met on the way.
void scan_dir(const std::string& folder, std::vector<state::FileEntry>& list, int depth);

// The command: the files that scan_dir finds under the folder, as a JSON array of FileEntry objects. Never fails: a
// folder that cannot be read gives the empty array. Blocks the calling thread until the walk has ended.
nlohmann::json scan_folder_for_pst_files(const std::string& folder_path);

}  // namespace calyvex::discovery
