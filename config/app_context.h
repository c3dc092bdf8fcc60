#pragma once

// Everything the program is configured with at start, in one read-only object.

#include "config/access_table.h"
#include "config/asset_table.h"
#include "config/shell_config.h"
#include "config/window_icon.h"

namespace calyvex::config {

// The compiled-in application context: built once on the start-up thread, read-only afterwards.
struct AppContext {
    ShellConfig config;
    AssetTable assets;
    WindowIcon window_icon;
    AppIdentity identity;
    CommandAccessTable access;
};

// The maker's company name, shown as the identity's authors.
inline constexpr const char* MAKER_COMPANY_NAME = "NorvaneSoft Ltd.";

// Builds the context from constants; reads nothing from disk or the environment and returns the same record every
// time. Throws std::runtime_error if a compiled-in value does not parse (which would be a build fault).
AppContext build_app_context();

}  // namespace calyvex::config
