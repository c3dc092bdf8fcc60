// Delivering one send's messages: to an IMAP server or into local folders, with retries.

#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "calendar-engine/mail/imap_session.h"
#include "calendar-engine/mail/local_folders.h"

namespace calyvex::calendar_engine::requests {

// Why a delivery stopped the run. `refused` is the server's answer to the item itself, and `text` then holds the
// server's reason alone: the caller, who has the item, names it.
struct DeliveryFailure {
    bool refused = false;
    std::string text;
};

// One message of a send, with what the local mailbox needs besides its bytes.
struct OutgoingMessage {
    std::string text;  // CRLF line ends
    std::string sender;
    std::int64_t unix_seconds = 0;
};

// Where a send delivers: an IMAP folder (signed in, the folder found or created) or a local-folders mailbox.
class Delivery {
  public:
    virtual ~Delivery() = default;
    // Success means the message is confirmed: the server answered OK, or the mailbox was synced. `maybe_delivered`
    // says that an earlier run may have delivered it without its confirmation being seen: it is looked for first.
    virtual std::expected<void, DeliveryFailure> deliver(const OutgoingMessage& message, bool maybe_delivered) = 0;
};

// Signs in and finds the folder: `folder`, or <folder><delimiter><subfolder> created when missing, the subfolder
// being one level whatever its name holds. A subfolder the server refuses is noted in `notes`, and the messages go
// into `folder` itself.
std::expected<std::unique_ptr<Delivery>, std::string> imap_delivery(const mail::ImapAccount& account,
                                                                    const std::string& folder,
                                                                    const std::string& subfolder,
                                                                    std::vector<std::string>& notes);

std::unique_ptr<Delivery> local_delivery(const mail::LocalFolderMailbox& mailbox);

}  // namespace calyvex::calendar_engine::requests
