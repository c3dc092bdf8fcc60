/*
 * Checks the IMAP text helpers against fixed inputs: names encoded to modified UTF-7 and shown to
 * be quotable, names kept to one folder level, fields read back from LIST, SEARCH and tagged
 * lines, and the two server-name checks. Each table row goes through one function and is labelled
 * with its input on failure.
 */
#include "calendar-engine/mail/imap_text.h"

#include <gtest/gtest.h>

#include "calendar-engine/text.h"

namespace calyvex::calendar_engine::mail {
namespace {

TEST(ImapText, mailbox_names_travel_as_modified_utf7) {
    const std::pair<std::string, std::string> cases[] = {
        {"INBOX", "INBOX"},
        {"Tom & Jerry", "Tom &- Jerry"},
        {"Café", "Caf&AOk-"},
        {"日本語", "&ZeVnLIqe-"},
        {"a\tb", "a&AAk-b"},  // a control character is encoded, so a quoted string can carry the name
        {"😀", "&2D3eAA-"},    // outside the basic plane: a surrogate pair
        {"Über/Nächste", "&ANw-ber/N&AOQ-chste"},
    };
    for (const auto& [name, wire] : cases) {
        EXPECT_EQ(imap_mailbox_name(name), wire) << name;
        // Every encoded name must also pass fits_quoted_string, which is what lets imap_quoted
        // carry it.
        EXPECT_TRUE(fits_quoted_string(imap_mailbox_name(name))) << name;
    }
    EXPECT_EQ(imap_quoted(R"(say "hi" \ bye)"), R"("say \"hi\" \\ bye")");
    EXPECT_FALSE(fits_quoted_string("a\r\nb"));
}

TEST(ImapText, a_calendar_name_stays_one_folder_level_under_either_delimiter) {
    struct Case {
        const char* name;
        char delimiter;
        const char* level;
    };
    // Rows cover several delimiters: '/' changes under any of them, while '.' and the backslash
    // change only when they are the delimiter.
    const Case cases[] = {
        {"Work/Home", '.', "Work_Home"},    // '/' is a path to servers whose delimiter is '.'
        {"Team.Plans", '.', "Team_Plans"},  // would open INBOX.Team, then Plans inside it
        {"Team.Plans", '/', "Team.Plans"},  // a plain character where the delimiter is '/'
        {"a/b/c", '/', "a_b_c"},           {"Ops\\Dev", '\\', "Ops_Dev"},
        {"Café & Co", '.', "Café & Co"},  // everything else stays, for imap_mailbox_name to encode
    };
    for (const auto& c : cases) {
        EXPECT_EQ(single_level_name(c.name, c.delimiter), c.level) << c.name << " under " << c.delimiter;
    }
}

TEST(ImapText, reads_delimiters_names_uids_and_tagged_answers) {
    EXPECT_EQ(list_delimiter(R"(* LIST (\Noselect) "." "")"), '.');
    // The raw string holds an escaped backslash inside quotes, which reads back as one backslash.
    EXPECT_EQ(list_delimiter(R"(* LIST (\Noselect) "\\" "")"), '\\');
    EXPECT_EQ(list_delimiter(R"(* LIST (\Noselect) NIL "")"), std::nullopt);
    // One atom name and one quoted name; the delimiter field before each is skipped.
    EXPECT_EQ(listed_names("* LIST (\\HasNoChildren) \".\" INBOX\r\n* LIST () \"/\" \"Work &- Play\"\r\n"),
              (std::vector<std::string>{"INBOX", "Work &- Play"}));
    EXPECT_EQ(searched_uids("* SEARCH 4 17\r\n"), (std::vector<std::string>{"4", "17"}));
    EXPECT_TRUE(searched_uids("* SEARCH\r\n").empty());
    // The text after the status word keeps its bracketed response code, and the trailing CR LF is
    // dropped.
    const auto refused = tagged_status("A004 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, "NO");
    EXPECT_EQ(refused->text, "[AUTHENTICATIONFAILED] Authentication failed.");
    // Untagged and continuation lines carry no tagged status.
    EXPECT_FALSE(tagged_status("* OK [CAPABILITY IMAP4rev1] ready"));
    EXPECT_FALSE(tagged_status("+ go ahead"));
}

TEST(ImapText, only_this_machine_may_get_a_credential_in_clear) {
    // Only localhost in any case, 127.x.x.x, and ::1 with or without brackets count; a longer
    // name, another first octet or a mapped IPv4 address do not.
    const std::pair<std::string, bool> cases[] = {
        {"localhost", true},
        {"LOCALHOST", true},
        {"127.0.0.1", true},
        {"127.8.9.10", true},
        {"::1", true},
        {"[::1]", true},
        {"128.0.0.1", false},
        {"localhost.example.org", false},
        {"example.org", false},
        {"::ffff:10.0.0.1", false},
        {"", false},
    };
    for (const auto& [server, loopback] : cases) {
        EXPECT_EQ(is_loopback_server(server), loopback) << server;
    }
}

TEST(ImapText, a_server_name_cannot_add_a_user_a_path_or_a_port) {
    // Each refused row holds a character that would change a URL's meaning, or is empty, or starts
    // with '-'.
    const std::pair<std::string, bool> cases[] = {
        {"imap.example.org", true}, {"127.0.0.1", true},  {"::1", true},      {"[2001:db8::1]", true},
        {"user@host", false},       {"host/path", false}, {"host:25", false}, {"host?x", false},
        {"host name", false},       {"-host", false},     {"", false},        {"host#x", false},
    };
    for (const auto& [server, usable] : cases) {
        EXPECT_EQ(is_usable_server_name(server), usable) << server;
    }
    // percent_encode keeps '.' and letters but encodes the space, '/', '?', ';' and '%'.
    EXPECT_EQ(percent_encode("INBOX.a b/c?;%"), "INBOX.a%20b%2Fc%3F%3B%25");
}

}  // namespace
}  // namespace calyvex::calendar_engine::mail
