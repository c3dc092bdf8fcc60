#pragma once

// The C++ source that the asset generator writes: the table's rows, its index and its script hashes.

#include <cstdint>
#include <string>
#include <vector>

#include "config/asset_gen/perfect_hash.h"

namespace calyvex::config::asset_gen {

// One row as it goes into the generated source.
struct CompressedRow {
    std::string key;
    std::vector<std::uint8_t> stream;
};

// The C++ source that defines `calyvex::config::<symbol>` (an AssetTableData) with `rows` placed in the slot order
// of `index`, and the script hashes in the order given.
std::string table_source(const std::string& symbol, const std::vector<CompressedRow>& rows, const PerfectHash& index,
                         const std::vector<std::string>& script_hashes);

}  // namespace calyvex::config::asset_gen
