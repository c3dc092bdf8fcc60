#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace calyvex::state {

// A found calendar file, as the folder scan and the detection answer it. Both numbers are optional in the record
// and written as null when absent.
struct FileEntry {
    std::string name;
    std::string path;
    std::optional<std::uint64_t> size;
    std::optional<std::uint64_t> last_modified;  // whole seconds since 1970-01-01 UTC

    bool operator==(const FileEntry&) const = default;
};

// Keeps the record's field order: name, path, size, last_modified.
inline void to_json(nlohmann::ordered_json& out, const FileEntry& entry) {
    out = nlohmann::ordered_json::object();
    out["name"] = entry.name;
    out["path"] = entry.path;
    out["size"] = entry.size ? nlohmann::ordered_json(*entry.size) : nlohmann::ordered_json(nullptr);
    out["last_modified"] =
        entry.last_modified ? nlohmann::ordered_json(*entry.last_modified) : nlohmann::ordered_json(nullptr);
}

}  // namespace calyvex::state
