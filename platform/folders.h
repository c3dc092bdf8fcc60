#pragma once

// The folders of the program: the user's home, the application data, checkpoints, logs and private temporary
// files.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace calyvex::platform {

// Reads one environment variable; tests pass a fake in place of the process environment.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The process environment.
std::optional<std::string> process_env(const std::string& name);

// The user's home folder: HOME when it is absolute, else the password database's entry; empty when neither exists.
std::string home_folder(const EnvLookup& env = process_env);

// The application-data root that shell and engine share: APPDATA when set, non-empty and valid UTF-8; else an absolute
// XDG_STATE_HOME; else <home>/.local/state. Empty when none resolves, so paths below it become relative.
std::filesystem::path app_data_root(const EnvLookup& env = process_env);

// The checkpoint stem of an input path: its last component ('/' and '\' both separate, trailing separators ignored)
// without the text after its last dot; a name whose only dot leads is its own stem. "unknown" when there is no usable
// last component ("", ".", "..", a root such as "C:\").
std::string checkpoint_stem(std::string_view input_path);

// The same stem, or nothing when the path has no usable last component (where checkpoint_stem says "unknown").
std::optional<std::string> file_stem(std::string_view input_path);

// <root>/Fennoway/checkpoints
std::filesystem::path checkpoints_folder(const EnvLookup& env = process_env);

// <root>/Fennoway/checkpoints/<stem>_checkpoint.json; a stem over 200 bytes is cut to its first 180 (on a character
// boundary), followed by "~" and 16 hex digits of a digest of the whole stem, so that the name fits.
std::filesystem::path checkpoint_path(std::string_view input_path, const EnvLookup& env = process_env);

// <root>/Fennoway/logs
std::filesystem::path logs_folder(const EnvLookup& env = process_env);

// Creates the folder and its missing parents with mode 0700 (existing folders are left as they are).
std::expected<void, std::string> create_private_folders(const std::filesystem::path& folder);

// Makes the folder and its missing parents with mode 0700, and narrows an existing folder of this user to 0700, for
// data that other users of the machine must not read (the web view's storage and cache). A link at the folder's name
// is followed: it is the user's own doing. Fails when the folder cannot be made or narrowed, or is another user's.
std::expected<void, std::string> make_private_folder(const std::filesystem::path& folder);

// The private per-user temporary folder ($XDG_RUNTIME_DIR/calyvex when XDG_RUNTIME_DIR is absolute, else
// /tmp/calyvex-<uid>), created with mode 0700. Fails when the path is a link, not a folder, or owned by another
// user; a folder of ours with a wider mode is narrowed to 0700.
std::expected<std::filesystem::path, std::string> private_temp_folder(const EnvLookup& env = process_env);

}  // namespace calyvex::platform
