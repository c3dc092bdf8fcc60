#pragma once

// Where the shell finds the engine program.

#include <expected>
#include <filesystem>
#include <string>

namespace calyvex::engine {

// The engine's file name; it lies in the same folder as the running program.
inline constexpr const char* ENGINE_FILE_NAME = "calyvexEngine";

// The engine in `folder`, when anything exists there; else "CalyvexEngine not found at {}" with the full path.
std::expected<std::string, std::string> backend_path_in(const std::filesystem::path& folder);

// The engine beside the running program, looked up anew on every call. Fails with "failed to get current exe path",
// "failed to get exe directory" or the "not found" text of `backend_path_in`.
std::expected<std::string, std::string> backend_path();

}  // namespace calyvex::engine
