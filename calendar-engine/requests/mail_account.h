// The mail account a send or a credential check delivers to, read from the request.

#pragma once

#include <expected>

#include "calendar-engine/mail/imap_session.h"
#include "calendar-engine/requests/request.h"

namespace calyvex::calendar_engine::requests {

// Where a validate-credentials or send request delivers: an IMAP account, or the local mail profile ("thunderbird").
struct MailTarget {
    bool local_profile = false;
    mail::ImapAccount account;  // IMAP only
};

// Reads the account keys: the service's own server when none is given ("imap" needs one), the port 993 with TLS and
// 143 without when empty, a username. Usage errors name the key, never its value.
std::expected<MailTarget, Reply> mail_target(const Request& request);

// The folder the request names, "INBOX" when empty.
std::string destination_folder(const Request& request);

}  // namespace calyvex::calendar_engine::requests
