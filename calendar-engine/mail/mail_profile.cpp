/*
 * Finds the user's default mail profile folder by reading profiles.ini from three candidate
 * folders under the home folder in turn, stopping at the first that yields a profile. read_ini
 * turns the file into ordered sections of key/value text, value_of reads a key with "" when
 * absent, and profile_path joins a relative Path onto the ini's folder. Within one file the choice
 * is an Install section's Default, then a Profile marked Default=1, then a lone profile.
 */
#include "calendar-engine/mail/mail_profile.h"

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace calyvex::calendar_engine::mail {
namespace {

struct IniSection {
    std::string name;
    std::map<std::string, std::string> values;
};

// Lines before the first [section] and lines without '=' are dropped, and a repeated key keeps its
// last value. Only the first '=' splits, so "Path=a=b" stores "a=b". A file that cannot be opened
// yields no sections.
std::vector<IniSection> read_ini(const std::filesystem::path& file) {
    std::vector<IniSection> sections;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            sections.push_back({line.substr(1, line.size() - 2), {}});
        } else if (const auto equals = line.find('='); equals != std::string::npos && !sections.empty()) {
            sections.back().values[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return sections;
}

std::string value_of(const IniSection& section, const std::string& key) {
    const auto found = section.values.find(key);
    return found == section.values.end() ? "" : found->second;
}

// With relative true, folder ~/.thunderbird and "abc.default" give ~/.thunderbird/abc.default;
// otherwise the text is taken as it stands.
std::filesystem::path profile_path(const std::filesystem::path& ini_folder, const std::string& path, bool relative) {
    return relative ? ini_folder / path : std::filesystem::path(path);
}

}  // namespace

std::optional<std::filesystem::path> find_mail_profile(const std::filesystem::path& home) {
    for (const char* place :
         {".thunderbird", "snap/thunderbird/common/.thunderbird", ".var/app/org.mozilla.Thunderbird/.thunderbird"}) {
        const auto folder = home / place;
        const auto ini = folder / "profiles.ini";
        std::error_code ignored;
        // A missing file or a stat error moves on to the next candidate folder.
        if (!std::filesystem::is_regular_file(ini, ignored)) {
            continue;
        }
        const auto sections = read_ini(ini);
        std::vector<const IniSection*> profiles;
        for (const auto& section : sections) {
            if (section.name.starts_with("Profile") && !value_of(section, "Path").empty()) {
                profiles.push_back(&section);
            }
        }
        for (const auto& section : sections) {
            // An install's default names its profile by the path as profiles.ini writes it.
            if (!section.name.starts_with("Install") || value_of(section, "Default").empty()) {
                continue;
            }
            const std::string wanted = value_of(section, "Default");
            for (const IniSection* profile : profiles) {
                if (value_of(*profile, "Path") == wanted) {
                    return profile_path(folder, wanted, value_of(*profile, "IsRelative") == "1");
                }
            }
            // The first Install section with a Default decides, even when no Profile has that
            // path; relativity then comes from the path's own form.
            return profile_path(folder, wanted, !std::filesystem::path(wanted).is_absolute());
        }
        for (const IniSection* profile : profiles) {
            if (value_of(*profile, "Default") == "1") {
                return profile_path(folder, value_of(*profile, "Path"), value_of(*profile, "IsRelative") == "1");
            }
        }
        // Several profiles with none marked default yield nothing here, and the next candidate
        // folder is tried.
        if (profiles.size() == 1) {
            return profile_path(folder, value_of(*profiles[0], "Path"), value_of(*profiles[0], "IsRelative") == "1");
        }
    }
    return std::nullopt;
}

}  // namespace calyvex::calendar_engine::mail
