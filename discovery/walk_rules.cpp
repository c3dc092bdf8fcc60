#include "discovery/walk_rules.h"

#include <array>
#include <string>

#include "platform/utf8.h"

namespace calyvex::discovery {
namespace {

// The name as text, lower-cased. ASCII lower-casing is exact here: no character outside ASCII lower-cases to a
// single ASCII letter of the words compared below (U+0130 gives "i" with a combining dot, U+212A gives "k", which
// none of them holds), so full Unicode lower-casing would decide every comparison the same way.
std::string lowered_text(std::string_view name) {
    std::string text = platform::utf8_lossy(name);
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

bool holds(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

bool has_ics_extension(std::string_view file_name) {
    const std::size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return false;
    }
    return lowered_text(file_name.substr(dot + 1)) == "ics";
}

bool is_skipped_folder(std::string_view folder_name, bool system_folders) {
    const std::string name = lowered_text(folder_name);
    if (name.starts_with('.')) {
        return true;
    }
    for (std::string_view skipped : std::array<std::string_view, 4>{"tmp", "temp", "cache", "node_modules"}) {
        if (name == skipped) {
            return true;
        }
    }
    if (holds(name, "appdata") && (holds(name, "local") || holds(name, "temp"))) {
        return true;
    }
    if (system_folders) {
        for (std::string_view skipped : std::array<std::string_view, 5>{
                 "windows", "$recycle.bin", "program files", "program files (x86)", "system volume information"}) {
            if (name == skipped) {
                return true;
            }
        }
    }
    return false;
}

std::string child_path(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.ends_with('/')) {
        path += '/';
    }
    return path.append(name);
}

}  // namespace calyvex::discovery
