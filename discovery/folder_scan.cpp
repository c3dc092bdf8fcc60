/*
 * The folder scan command: it walks the named folder with fixed rules and turns the records found
 * into JSON.
 */
#include "discovery/folder_scan.h"

#include "discovery/file_entry_value.h"
#include "discovery/folder_walk.h"

namespace calyvex::discovery {

void scan_dir(const std::string& folder, std::vector<state::FileEntry>& list, int depth) {
    // Depth bound 3, system folders entered, and an empty stop callback, so the walk runs to its
    // end.
    walk_folder(folder, list, depth, WalkRules{.max_depth = 3, .skip_system_folders = false, .stop = {}});
}

nlohmann::json scan_folder_for_pst_files(const std::string& folder_path) {
    std::vector<state::FileEntry> found;
    scan_dir(folder_path, found, 0);
    return file_entries_to_value(found);
}

}  // namespace calyvex::discovery
