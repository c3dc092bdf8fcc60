#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/surroundings.h"

namespace calyvex::jobs {

// Merges the input files, in the given order, into one output file by one engine run, with the option flags of a
// conversion (an object of options; anything else adds none) before the "--" that opens the list of inputs, so
// that an input named like a flag stays an input. Answers the engine's JSON by the result convention of engine
// runs; an engine answer with a non-empty `Error` also carries it as `error`, so that the interface shows the
// failure. Rejected with "CalyvexEngine not found at {}" or "Failed to execute backend: {}".
std::expected<nlohmann::json, std::string> pst_merge(const std::vector<std::string>& input_files,
                                                     const std::string& output_file_path, const nlohmann::json& options,
                                                     const engine::Surroundings& surroundings = {});

}  // namespace calyvex::jobs
