// Delivery into the local mail profile's folders: a mailbox file per folder, reached without
// following a link.

#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace calyvex::calendar_engine::mail {

// A mailbox of the mail profile's "Local Folders": <profile>/Mail/Local Folders/<folder>, or with a subfolder
// <folder>.sbd/<subfolder>. Names are reduced to one safe path component each. The summary index is never touched.
// Below the profile folder nothing is reached through a symbolic link: each folder and the mailbox are opened beneath
// the one before without following links, so a link at "Mail/Local Folders" (or any other component) fails the
// delivery instead of sending the items wherever it points.
class LocalFolderMailbox {
  public:
    LocalFolderMailbox(const std::filesystem::path& profile, std::string_view folder, std::string_view subfolder);

    const std::filesystem::path& path() const { return path_; }

    // Appends one message as an mboxrd entry with one write, then fsync; a missing mailbox is created exclusively.
    // Refuses while the profile's lock exists: "Thunderbird is running; close it before sending".
    std::expected<void, std::string> deliver(std::string_view sender, std::int64_t unix_seconds,
                                             std::string_view message) const;

    // True when the mailbox ends with exactly the entry that deliver() would append for this message: a run killed
    // after its sync, before it counted the message, delivered it.
    bool ends_with(std::string_view sender, std::int64_t unix_seconds, std::string_view message) const;

    // True while the mail program holds the profile.
    bool profile_locked() const;

  private:
    // The folder that holds the mailbox, beneath the profile; its missing components made when `create`.
    std::expected<platform::UniqueFd, int> open_folder(bool create) const;

    std::filesystem::path profile_;
    std::filesystem::path folder_beneath_profile_;
    std::string mailbox_name_;
    std::filesystem::path path_;
};

}  // namespace calyvex::calendar_engine::mail
