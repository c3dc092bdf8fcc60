#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace calyvex::config {

// One file of the interface's build output: its key ("/index.html") and its bytes as one Brotli stream.
struct AssetEntry {
    std::string_view key;
    std::span<const std::uint8_t> data;
};

// The embedded interface files. This placeholder holds no rows; the generated table replaces it.
class AssetTable {
public:
    // The decompressed bytes of the row whose key equals `key` exactly, or nothing.
    std::optional<std::vector<std::uint8_t>> get(std::string_view) const { return std::nullopt; }
    std::span<const AssetEntry> entries() const { return {}; }
    std::vector<std::string> script_hashes_for(std::string_view) const { return {}; }
};

}  // namespace calyvex::config
