#pragma once

// The shell's compiled-in configuration: its identity, its version and the windows it opens.

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "config/window_spec.h"

namespace calyvex::config {

inline constexpr const char* SPLASH_WINDOW_LABEL = "splashscreen";
inline constexpr const char* MAIN_WINDOW_LABEL = "main";

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;
    std::string build;
};

// Reads "MAJOR.MINOR.PATCH[-pre][+build]"; false when the text is not of that form.
bool parse_semantic_version(const std::string& text, SemanticVersion& out);

struct AppIdentity {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct ShellConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowSpec> windows;
    std::string dev_url;
    std::string frontend_dist;
    std::vector<std::string> bundle_icons;
    // Module settings by module name; "deep-link" holds {"schemes": [...]}.
    std::map<std::string, nlohmann::json> plugins;
};

}  // namespace calyvex::config
