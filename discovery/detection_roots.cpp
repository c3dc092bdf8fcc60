#include "discovery/detection_roots.h"

#include <array>
#include <string_view>

#include "discovery/walk_rules.h"
#include "platform/utf8.h"

namespace calyvex::discovery {
namespace {

constexpr std::array<std::string_view, 8> PROFILE_ROOTS = {
    "Documents/Outlook Files",
    "AppData/Local/Microsoft/Outlook",
    "AppData/Roaming/Microsoft/Outlook",
    "Documents",
    "Desktop",
    "Downloads",
    "OneDrive",
    "OneDrive - Personal",
};

// A relative folder would be found against whatever working folder the program was started in, which names no
// user's folder: such a variable counts as unset.
bool absolute(const std::optional<std::string>& folder) {
    return folder && folder->starts_with('/');
}

}  // namespace

std::vector<std::string> detection_roots(const platform::EnvLookup& env) {
    std::vector<std::string> roots;
    if (const auto profile = env("HOME"); absolute(profile)) {
        for (std::string_view relative : PROFILE_ROOTS) {
            roots.push_back(child_path(*profile, relative));
        }
    }
    if (const auto public_folder = env("PUBLIC"); absolute(public_folder) && platform::is_valid_utf8(*public_folder)) {
        roots.push_back(child_path(*public_folder, "Documents"));
    }
    return roots;
}

}  // namespace calyvex::discovery
