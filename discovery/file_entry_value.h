#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "state/file_entry.h"

namespace calyvex::discovery {

// The record as a JSON object with the keys name, path, size and last_modified (null for an absent number).
nlohmann::json file_entry_to_value(const state::FileEntry& entry);

// The records as a JSON array, in list order.
nlohmann::json file_entries_to_value(const std::vector<state::FileEntry>& entries);

}  // namespace calyvex::discovery
