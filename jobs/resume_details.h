#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/folders.h"

namespace calyvex::jobs {

// The interrupted conversion that the input file's checkpoint records, so that a resume goes on with the run's own
// format and output folder: {"CheckpointPath", "InputPath", "Format", "OutputDirectory", "NextIndex", "TotalItems"},
// or null when nothing lies at the checkpoint path. A checkpoint that is no regular file, is larger than 64 MiB or
// does not read as one answers {"CheckpointPath", "Error"} with the reason, and is never resumed by the interface.
// Fails like pst_resume_available ("Invalid PST file path", "APPDATA not set").
std::expected<nlohmann::json, std::string> pst_resume_details(const std::string& pst_file_path,
                                                              const platform::EnvLookup& env = platform::process_env);

}  // namespace calyvex::jobs
