#pragma once

// How the asset generator encodes a file for the table: its compressed stream and its script hash.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace calyvex::config::asset_gen {

// The bytes as one Brotli stream at the strongest setting; a build runs it once per file.
std::expected<std::vector<std::uint8_t>, std::string> brotli_encode(std::span<const std::uint8_t> bytes);

// The content-security source expression of a script: "'sha256-" + Base64(SHA-256(bytes)) + "'".
std::string script_hash(std::span<const std::uint8_t> bytes);

}  // namespace calyvex::config::asset_gen
