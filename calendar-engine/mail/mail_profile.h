// Finds the default profile of the desktop mail program of this user.

#pragma once

#include <filesystem>
#include <optional>

namespace calyvex::calendar_engine::mail {

// The desktop mail program's default profile of this user: profiles.ini from ~/.thunderbird, else the snap's, else
// the flatpak's; the `Default=` of an [Install…] section, else the [Profile…] with Default=1, else the only profile.
// Relative paths (IsRelative=1) are taken from the folder of profiles.ini. nullopt when none is found.
std::optional<std::filesystem::path> find_mail_profile(const std::filesystem::path& home);

}  // namespace calyvex::calendar_engine::mail
