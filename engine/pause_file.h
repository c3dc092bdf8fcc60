#pragma once

// Pausing and resuming a run through the pause file the engine watches.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/folders.h"

namespace calyvex::engine {

// True for a non-empty identifier of ASCII letters, digits, '_' and '-' only: it becomes part of a file name.
bool is_valid_run_id(std::string_view run_id);

// "pst_pause_<run id>" in the private temporary folder. Fails with the folder's error when that folder cannot be
// used.
std::expected<std::filesystem::path, std::string> pause_file_path(
    std::string_view run_id, const platform::EnvLookup& env = platform::process_env);

// Creates the run's pause file, or empties an existing one: "Conversion paused"; "Conversion already paused" when it
// cannot be created but something lies at its path. Never follows a link at that path.
std::expected<std::string, std::string> pst_pause(const std::string& conversion_id,
                                                  const platform::EnvLookup& env = platform::process_env);

// Deletes the run's pause file: "Conversion resumed"; "Conversion was not paused" when there is none. A link at the
// path is removed itself, never its target.
std::expected<std::string, std::string> pst_resume(const std::string& conversion_id,
                                                   const platform::EnvLookup& env = platform::process_env);

}  // namespace calyvex::engine
