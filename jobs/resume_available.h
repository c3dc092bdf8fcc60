#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/folders.h"

namespace calyvex::jobs {

// The checkpoint path of the input file as text when something exists there (the file is never opened), else null.
// Fails with "Invalid PST file path" when the path has no usable file name, and with "APPDATA not set" when there is
// no application-data root.
std::expected<nlohmann::json, std::string> pst_resume_available(const std::string& pst_file_path,
                                                                const platform::EnvLookup& env = platform::process_env);

}  // namespace calyvex::jobs
