// Paths in the engine's own files, stored byte for byte whether or not they are UTF-8.

#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace calyvex::calendar_engine::pipeline {

// A path as the engine's own files (checkpoints, the record of finished files) store it, byte for byte: valid UTF-8
// as a JSON string, anything else as {"Hex":"<its bytes in hex>"}, since a JSON string cannot hold such bytes and a
// replaced text would name another file.
nlohmann::ordered_json stored_path(const std::string& path);

// The path that stored_path stored; nullopt for a value that is neither form.
std::optional<std::string> path_of_stored(const nlohmann::json& value);

}  // namespace calyvex::calendar_engine::pipeline
