// The texts an IMAP session writes: mailbox names in modified UTF-7 and the calendar's name as one
// level of the folder tree.

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calyvex::calendar_engine::mail {

// A mailbox name as IMAP carries it: modified UTF-7 (RFC 3501 5.1.3), so every byte is printable ASCII and a quoted
// string can always carry it. Invalid UTF-8 has been replaced before it gets here.
std::string imap_mailbox_name(std::string_view utf8_name);

// A calendar's name as one level of the folder tree under `delimiter`: the delimiter and '/' (which servers with
// another delimiter keep for their own paths) become '_', so the name never opens levels of its own and comes out
// the same on every send, a resumed one included.
std::string single_level_name(std::string_view name, char delimiter);

// A quoted IMAP string of printable ASCII: '"' and '\' are escaped. Callers pass only texts a quoted string can carry
// (mailbox names through `imap_mailbox_name`, message ids the engine made itself).
std::string imap_quoted(std::string_view text);

// True when every byte can stand in a quoted string: printable ASCII and blanks, no CR, LF or NUL.
bool fits_quoted_string(std::string_view text);

// The hierarchy delimiter of a "* LIST (...) "<d>" name" response line; nullopt for NIL or a line of another form.
std::optional<char> list_delimiter(std::string_view untagged_line);

// The mailbox names of the "* LIST" lines in a response (quoted or atom names; literals are not decoded).
std::vector<std::string> listed_names(std::string_view response);

// The UIDs of the "* SEARCH" lines in a response.
std::vector<std::string> searched_uids(std::string_view response);

// The server's text of a tagged status line ("A004 NO [AUTHENTICATIONFAILED] Authentication failed."): the status
// word and what follows it. Empty when the line is no tagged status line.
struct TaggedStatus {
    std::string status;  // "OK", "NO" or "BAD"
    std::string text;
};
std::optional<TaggedStatus> tagged_status(std::string_view line);

// True for a server written as "localhost" or as a literal loopback address (127.0.0.0/8, ::1): the only servers a
// credential may reach without TLS.
bool is_loopback_server(std::string_view server);

}  // namespace calyvex::calendar_engine::mail

namespace calyvex::calendar_engine::mail {

// True for a host name or an IP address literal (IPv6 with or without brackets): nothing that could add a user, a
// path or another port to the URL the session builds from it.
bool is_usable_server_name(std::string_view server);

}  // namespace calyvex::calendar_engine::mail
