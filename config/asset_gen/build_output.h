#pragma once

// The asset generator's input: the files of the interface's build output, read under their table keys.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace calyvex::config::asset_gen {

// One file of the interface's build output under its table key ("/assets/main-x.js").
struct BuiltFile {
    std::string key;
    std::vector<std::uint8_t> bytes;
};

// Every regular file under `root`, sorted by key; an error names the file that could not be read.
std::expected<std::vector<BuiltFile>, std::string> read_build_output(const std::filesystem::path& root);

// Stands in for the interface when it was not built, so that the program still starts and says why.
BuiltFile fallback_main_page();

}  // namespace calyvex::config::asset_gen
