/*
 * Turns discovered file records into JSON for the command answers. Each record becomes an object,
 * and a list becomes an array of those objects in list order.
 */
#include "discovery/file_entry_value.h"

namespace calyvex::discovery {

nlohmann::json file_entry_to_value(const state::FileEntry& entry) {
    // An absent size or time becomes JSON null, not zero, so "unknown" and 0 stay apart.
    auto number = [](const std::optional<std::uint64_t>& n) { return n ? nlohmann::json(*n) : nlohmann::json(); };
    return {{"name", entry.name},
            {"path", entry.path},
            {"size", number(entry.size)},
            {"last_modified", number(entry.last_modified)}};
}

nlohmann::json file_entries_to_value(const std::vector<state::FileEntry>& entries) {
    nlohmann::json array = nlohmann::json::array();
    for (const state::FileEntry& entry : entries) {
        array.push_back(file_entry_to_value(entry));
    }
    return array;
}

}  // namespace calyvex::discovery
