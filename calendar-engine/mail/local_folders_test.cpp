/*
 * Exercises LocalFolderMailbox in scratch profiles: mboxrd appends and subfolder creation, names
 * that try to leave Local Folders, symbolic links at each component below the profile, and the
 * lock that blocks delivery. A last test writes profiles.ini files in several home layouts and
 * checks which profile find_mail_profile picks. Each case builds its own ScratchFolder, so no
 * state carries over between cases.
 */
#include "calendar-engine/mail/local_folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "calendar-engine/mail/mail_profile.h"
#include "calendar-engine/test_support.h"

namespace calyvex::calendar_engine::mail {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

// Holds a line starting "From " and one starting ">From ", the two cases mboxrd quoting must
// handle.
const std::string MESSAGE_WITH_FROM_LINES = "Subject: One\r\n\r\nFrom the top\r\n>From here\r\n";

TEST(LocalFolders, appends_mboxrd_entries_and_creates_the_subfolder_mailbox) {
    ScratchFolder profile;
    const LocalFolderMailbox inbox(profile.path(), "", "");
    EXPECT_EQ(inbox.path(), profile.path() / "Mail" / "Local Folders" / "Inbox");
    ASSERT_TRUE(inbox.deliver("organizer@example.org", 0, MESSAGE_WITH_FROM_LINES));
    ASSERT_TRUE(inbox.deliver("organizer@example.org", 0, MESSAGE_WITH_FROM_LINES));
    // The expected entry has the From_ line for time 0, LF line ends, one more '>' on each From
    // line and a blank line closing it; two deliveries give it twice.
    const std::string entry =
        "From organizer@example.org Thu Jan  1 00:00:00 1970\nSubject: One\n\n>From the top\n>>From here\n\n";
    EXPECT_EQ(testing::read_file(inbox.path()), entry + entry);

    const LocalFolderMailbox nested(profile.path(), "Archive", "Team calendar");
    EXPECT_EQ(nested.path(), profile.path() / "Mail" / "Local Folders" / "Archive.sbd" / "Team calendar");
    ASSERT_TRUE(nested.deliver("MAILER-DAEMON", 0, MESSAGE_WITH_FROM_LINES));
    EXPECT_TRUE(fs::exists(nested.path()));
    // No .msf summary file appears, since the index is left alone.
    EXPECT_FALSE(fs::exists(profile.path() / "Mail" / "Local Folders" / "Archive.msf"));
}

TEST(LocalFolders, names_from_outside_stay_inside_the_local_folders) {
    ScratchFolder profile;
    const LocalFolderMailbox escaping(profile.path(), "../../outside", "../up");
    const fs::path local = profile.path() / "Mail" / "Local Folders";
    // Two parents up from the mailbox is still Local Folders, so neither name climbed out.
    EXPECT_EQ(escaping.path().parent_path().parent_path(), local);
    ASSERT_TRUE(escaping.deliver("MAILER-DAEMON", 0, MESSAGE_WITH_FROM_LINES));
    EXPECT_FALSE(fs::exists(profile.path() / "outside"));
}

// A link at any component below the profile would send the items wherever it points: each one fails the delivery,
// and the folder the link points to stays untouched.
TEST(LocalFolders, a_link_anywhere_below_the_profile_is_refused_and_not_followed) {
    struct Case {
        const char* link;  // below the profile
        const char* folder;
        const char* subfolder;
    };
    const Case cases[] = {
        {"Mail", "", ""},
        {"Mail/Local Folders", "", ""},
        {"Mail/Local Folders/Archive.sbd", "Archive", "Team"},
        {"Mail/Local Folders/Inbox", "", ""},
        {"Mail/Local Folders/Archive.sbd/Team", "Archive", "Team"},
    };
    for (const Case& c : cases) {
        ScratchFolder profile;
        ScratchFolder elsewhere;
        const fs::path link = profile.path() / c.link;
        fs::create_directories(link.parent_path());
        // The link takes the place of the component itself and points at a separate empty folder.
        fs::create_symlink(elsewhere.path(), link);
        const LocalFolderMailbox mailbox(profile.path(), c.folder, c.subfolder);
        auto delivered = mailbox.deliver("MAILER-DAEMON", 0, MESSAGE_WITH_FROM_LINES);
        ASSERT_FALSE(delivered) << c.link;
        // The error starts with "Cannot ", ends_with finds no entry, and nothing was written
        // through the link.
        EXPECT_TRUE(delivered.error().starts_with("Cannot ")) << delivered.error();
        EXPECT_FALSE(mailbox.ends_with("MAILER-DAEMON", 0, MESSAGE_WITH_FROM_LINES)) << c.link;
        EXPECT_TRUE(fs::is_empty(elsewhere.path())) << c.link;
    }
}

TEST(LocalFolders, refuses_while_the_mail_program_holds_the_profile) {
    ScratchFolder profile;
    // The program's lock is a symbolic link to a name that does not exist.
    ASSERT_EQ(symlink("127.0.0.1:+4242", (profile.path() / "lock").c_str()), 0);
    const LocalFolderMailbox inbox(profile.path(), "", "");
    EXPECT_TRUE(inbox.profile_locked());
    auto delivered = inbox.deliver("MAILER-DAEMON", 0, MESSAGE_WITH_FROM_LINES);
    ASSERT_FALSE(delivered);
    EXPECT_EQ(delivered.error(), "Thunderbird is running; close it before sending");
    // The lock is checked before anything is opened, so no mailbox file is created.
    EXPECT_FALSE(fs::exists(inbox.path()));
}

TEST(MailProfile, finds_the_default_profile_in_each_place_and_form) {
    struct Case {
        const char* name;
        std::string place;
        std::string ini;
        std::string expected;  // relative to the place, or absolute; "" for none
    };
    // An install section's Default picks the profile even against another marked Default=1; CR LF
    // lines and an absolute Path are read; two unmarked profiles give none.
    const std::vector<Case> cases = {
        {"install default", ".thunderbird",
         "[Profile1]\nName=other\nIsRelative=1\nPath=b.other\nDefault=1\n\n[Profile0]\nName=main\nIsRelative=1\n"
         "Path=a.main\n\n[InstallABCDEF]\nDefault=a.main\nLocked=1\n",
         "a.main"},
        {"profile marked default", ".thunderbird",
         "[Profile0]\nIsRelative=1\nPath=a.one\n\n[Profile1]\nIsRelative=1\nPath=b.two\nDefault=1\n", "b.two"},
        {"the only profile, absolute", "snap/thunderbird/common/.thunderbird",
         "[Profile0]\r\nIsRelative=0\r\nPath=/srv/mail/profile\r\n", "/srv/mail/profile"},
        {"flatpak", ".var/app/org.mozilla.Thunderbird/.thunderbird", "[Profile0]\nIsRelative=1\nPath=x.default\n",
         "x.default"},
        {"two profiles, none marked", ".thunderbird",
         "[Profile0]\nIsRelative=1\nPath=a\n\n[Profile1]\nIsRelative=1\nPath=b\n", ""},
    };
    for (const Case& c : cases) {
        ScratchFolder home;
        fs::create_directories(home.path() / c.place);
        std::ofstream(home.path() / c.place / "profiles.ini") << c.ini;
        const auto found = find_mail_profile(home.path());
        if (c.expected.empty()) {
            EXPECT_FALSE(found) << c.name;
            continue;
        }
        ASSERT_TRUE(found) << c.name;
        // An expected value starting with '/' is absolute; others are joined to the place where
        // profiles.ini was written.
        const fs::path expected = c.expected.front() == '/' ? fs::path(c.expected) : home.path() / c.place / c.expected;
        EXPECT_EQ(*found, expected) << c.name;
    }
    ScratchFolder empty_home;
    // A home with no profiles.ini in any place finds nothing.
    EXPECT_FALSE(find_mail_profile(empty_home.path()));
}

}  // namespace
}  // namespace calyvex::calendar_engine::mail
