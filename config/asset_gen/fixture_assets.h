#pragma once

// A small generated asset table for tests.

#include "config/asset_table.h"

namespace calyvex::config {

// A small table made by the asset generator from config/asset_gen/fixture/ (its folder is
// CALYVEX_ASSET_FIXTURE_DIR), for tests of the lookup and of the asset server.
extern const AssetTableData FIXTURE_ASSETS;

}  // namespace calyvex::config
