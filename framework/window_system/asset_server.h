#pragma once

// Serving the program's own pages from the embedded asset table.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/asset_table.h"
#include "framework/result.h"
#include "framework/window_system/window_system.h"

namespace calyvex::framework {

// One request answered from the asset table: the key that was served, its bytes and their content type.
struct ServedAsset {
    std::string key;
    std::vector<std::uint8_t> bytes;
    std::string content_type;
};

// Decodes %XY escapes (a "%" not followed by two hex digits stays as it is); byte sequences that are not UTF-8
// become replacement characters.
std::string percent_decode(std::string_view path);

// The content type of a response: a known file signature first, then a request path ending in ".svg", then the
// suffix of the request path's last segment, then the suffix of the key that was served.
std::string asset_content_type(std::span<const std::uint8_t> bytes, std::string_view request_path,
                               std::string_view served_key);

// Answers a request path of our own origin ("/", "/assets/main-x.js/", "splashscreen") from the table: the exact
// key, then the path with ".html", the path with "/index.html", and finally the main page. Fails with
// "asset not found: <path>" only when even the main page is absent.
Result<ServedAsset> resolve_asset(const config::AssetTable& table, std::string_view request_path);

// The response for the window system: 200 with the asset, or 404 with the failure text as plain text.
AssetResponse serve_asset_request(const config::AssetTable& table, std::string_view request_path);

}  // namespace calyvex::framework
