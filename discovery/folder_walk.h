#pragma once

#include <functional>
#include <string>
#include <vector>

#include "state/file_entry.h"

namespace calyvex::discovery {

// What sets the folder scan and the detection walk apart.
struct WalkRules {
    int max_depth = 3;                 // the deepest level listed; the named folder is level 0
    bool skip_system_folders = false;  // also skip the system, recycle-bin, program and volume-information folders
    std::function<bool()> stop;        // asked before a folder is listed and before each entry; empty: never stops
};

// Appends a FileEntry for every ".ics" file (any letter case) under `folder` to `list`, depth first in the order the
// listings give. Files and folders are tested through links; a folder met on the way is skipped by the walk rules,
// and a folder that the walk is already inside (a link back to an ancestor) is not entered again, so a loop of links
// ends at once. Size and time describe the entry itself, as its directory listing has it (for a link: the link).
// `depth` is the level of `folder` below the folder the caller named. Nothing fails: whatever cannot be read, listed
// or tested contributes nothing.
void walk_folder(const std::string& folder, std::vector<state::FileEntry>& list, int depth, const WalkRules& rules);

}  // namespace calyvex::discovery
