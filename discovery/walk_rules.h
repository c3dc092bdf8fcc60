#pragma once

#include <string>
#include <string_view>

namespace calyvex::discovery {

// True when the file name has the extension "ics" in any letter case. The extension is the text after the last ".";
// a name without a "." or whose only "." leads (".ics") has none, so "c.ics.bak", ".ics" and "d." are no calendars.
bool has_ics_extension(std::string_view file_name);

// True when a folder met during a walk is not entered: its lower-cased name begins with ".", is "tmp", "temp",
// "cache" or "node_modules", or holds "appdata" together with "local" or "temp". With `system_folders` the names
// "windows", "$recycle.bin", "program files", "program files (x86)" and "system volume information" are skipped too.
bool is_skipped_folder(std::string_view folder_name, bool system_folders);

// The path of `name` inside `folder`, with one '/' between them also when the folder ends with one ("/" and "a"
// give "/a").
std::string child_path(std::string_view folder, std::string_view name);

}  // namespace calyvex::discovery
