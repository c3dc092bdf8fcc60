#pragma once

// Where a page's download is saved, and under which name.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/folders.h"

namespace calyvex::framework {

// The name a page's download is saved under, made from the name the page suggested: separators (/ and \) and
// control characters become '_', leading dots and blanks go (no hidden file, never "." or ".."), trailing dots and
// blanks go, and the rest is cut to 200 bytes on a UTF-8 boundary; "download" when nothing is left.
std::string safe_download_name(std::string_view suggested);

// The n-th other name for a file that exists already: "report (1).pdf", "report (2).pdf"; n == 0 is the name itself.
// The number goes before the last dot; a name without a dot (or with a leading one only) gets it at the end.
std::string numbered_download_name(std::string_view name, int n);

// The user's Downloads folder: the one that XDG user-dirs names DOWNLOAD, else <home>/Downloads.
std::filesystem::path downloads_folder(const platform::EnvLookup& env = platform::process_env);

// Creates an empty file for a download in `folder` (made with its parents when missing) under the first free name of
// safe_download_name(suggested), numbered_download_name(…, 1), (…, 2), … Each try creates the file exclusively, so an
// existing file, or a link in its place, is never opened or replaced. Answers the created file's path.
std::expected<std::filesystem::path, std::string> reserve_download_file(const std::filesystem::path& folder,
                                                                        std::string_view suggested);

// Removes a reserved file that the download never filled (it is still empty), after a failed save.
void release_download_file(const std::filesystem::path& path);

}  // namespace calyvex::framework
