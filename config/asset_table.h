#pragma once

// The embedded interface: the table of its files, compressed, and the lookup of one file by its key.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/asset_hash.h"

namespace calyvex::config {

// One file of the interface's build output: its key ("/index.html") and its bytes as one Brotli stream.
struct AssetEntry {
    std::string_view key;
    std::span<const std::uint8_t> data;
};

// The inline-script hashes of one page, in the same form as the table's script hashes.
struct PageScriptHashes {
    std::string_view page_key;
    std::span<const std::string_view> hashes;
};

// The generated data behind an AssetTable: rows in slot order, the perfect-hash index over their keys, and the
// content-security hashes ("'sha256-<base64>'") of the scripts.
struct AssetTableData {
    std::span<const AssetEntry> rows;
    std::uint64_t seed = 0;
    std::span<const AssetDisplacement> displacements;
    std::span<const std::string_view> script_hashes;
    std::span<const PageScriptHashes> page_script_hashes;
};

// The interface's build output, generated into the program at build time.
extern const AssetTableData EMBEDDED_ASSETS;

// The embedded interface files: immutable, readable from any thread without a lock.
class AssetTable {
  public:
    // The table compiled into the program.
    AssetTable();
    // A table over other generated data (test fixtures); `data` must outlive the table.
    explicit AssetTable(const AssetTableData& data);

    // The decompressed bytes of the row whose key equals `key` byte for byte, in a fresh buffer; nothing when no
    // row has that key or the row's stream does not decode.
    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
    // The rows in table order, keys with their compressed bytes.
    std::span<const AssetEntry> entries() const;
    // Every script hash of the table, then the inline-script hashes of the page `page_key`.
    std::vector<std::string> script_hashes_for(std::string_view page_key) const;

  private:
    const AssetTableData* data_;
};

}  // namespace calyvex::config
