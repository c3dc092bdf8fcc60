#include "calendar-engine/requests/send_delivery.h"

#include <optional>

#include "calendar-engine/mail/imap_text.h"
#include "calendar-engine/text.h"

namespace calyvex::calendar_engine::requests {
namespace {

// A lost connection is retried this often for one item before the run stops.
constexpr int FAILURES_PER_ITEM = 3;

// The Message-ID header of a message, "" when it has none.
std::string message_id_of(const std::string& message) {
    const std::string header = "\r\nMessage-ID: ";
    const auto at = message.find(header);
    if (at == std::string::npos) {
        return "";
    }
    const auto start = at + header.size();
    return message.substr(start, message.find("\r\n", start) - start);
}

class ImapDelivery : public Delivery {
  public:
    ImapDelivery(std::unique_ptr<mail::ImapSession> session, std::string folder)
        : session_(std::move(session)), folder_(std::move(folder)) {}

    std::expected<void, DeliveryFailure> deliver(const OutgoingMessage& message, bool maybe_delivered) override {
        if (maybe_delivered) {
            // A search that fails (a folder that is not there yet, a lost connection) decides nothing: the APPEND
            // that follows gives the answer that counts.
            if (auto found = session_->holds_message_id(folder_, message_id_of(message.text)); found && *found) {
                return {};
            }
        }
        bool answer_lost = false;
        for (int failures = 0;;) {
            // After a lost answer the message may have arrived: look for it before sending it again.
            if (answer_lost) {
                auto found = session_->holds_message_id(folder_, message_id_of(message.text));
                if (found && *found) {
                    return {};
                }
                if (!found) {
                    if (auto stop = count_failure(found.error(), failures)) {
                        return std::unexpected(*stop);
                    }
                    continue;
                }
            }
            auto appended = session_->append(folder_, message.text);
            if (appended) {
                return {};
            }
            if (auto stop = count_failure(appended.error(), failures)) {
                return std::unexpected(*stop);
            }
            answer_lost = true;
        }
    }

  private:
    // Nothing when the failure may pass on a new connection and tries are left; else why the run stops.
    static std::optional<DeliveryFailure> count_failure(const mail::ImapFailure& failure, int& failures) {
        if (failure.kind == mail::ImapFailureKind::refused) {
            return DeliveryFailure{true, clean_text(failure.server_text)};
        }
        const bool passing = failure.kind == mail::ImapFailureKind::lost ||
                             failure.kind == mail::ImapFailureKind::timeout ||
                             failure.kind == mail::ImapFailureKind::connect;
        if (!passing || ++failures >= FAILURES_PER_ITEM) {
            return DeliveryFailure{false, clean_text(failure.message)};
        }
        return std::nullopt;
    }

    std::unique_ptr<mail::ImapSession> session_;
    std::string folder_;
};

class LocalDelivery : public Delivery {
  public:
    explicit LocalDelivery(mail::LocalFolderMailbox mailbox) : mailbox_(std::move(mailbox)) {}

    // An entry is written whole with one write() and synced before it counts; one that a killed run synced without
    // counting it is the mailbox's last entry.
    std::expected<void, DeliveryFailure> deliver(const OutgoingMessage& message, bool maybe_delivered) override {
        if (maybe_delivered && mailbox_.ends_with(message.sender, message.unix_seconds, message.text)) {
            return {};
        }
        auto delivered = mailbox_.deliver(message.sender, message.unix_seconds, message.text);
        if (!delivered) {
            return std::unexpected(DeliveryFailure{false, clean_text(delivered.error())});
        }
        return {};
    }

  private:
    mail::LocalFolderMailbox mailbox_;
};

// The folder, created when the server does not list it.
mail::ImapResult<void> find_or_create(mail::ImapSession& session, const std::string& folder) {
    auto exists = session.folder_exists(folder);
    if (!exists) {
        return std::unexpected(exists.error());
    }
    return *exists ? mail::ImapResult<void>{} : session.create(folder);
}

}  // namespace

std::expected<std::unique_ptr<Delivery>, std::string> imap_delivery(const mail::ImapAccount& account,
                                                                    const std::string& folder,
                                                                    const std::string& subfolder,
                                                                    std::vector<std::string>& notes) {
    auto session = std::make_unique<mail::ImapSession>(account);
    if (auto signed_in = session->sign_in(); !signed_in) {
        return std::unexpected(clean_text(signed_in.error().message));
    }
    std::string target = folder;
    if (!subfolder.empty()) {
        auto delimiter = session->hierarchy_delimiter();
        if (!delimiter) {
            return std::unexpected(clean_text(delimiter.error().message));
        }
        const std::string nested = folder + *delimiter + mail::single_level_name(subfolder, *delimiter);
        if (auto found = find_or_create(*session, nested)) {
            target = nested;
        } else if (found.error().kind == mail::ImapFailureKind::refused) {
            // The server's rules for names are its own: the items still travel, into the folder the caller named.
            notes.push_back("Cannot create folder " + clean_text(nested) + ": " + clean_text(found.error().message) +
                            "; sent into " + clean_text(folder));
        } else {
            return std::unexpected(clean_text(found.error().message));
        }
    }
    return std::make_unique<ImapDelivery>(std::move(session), target);
}

std::unique_ptr<Delivery> local_delivery(const mail::LocalFolderMailbox& mailbox) {
    return std::make_unique<LocalDelivery>(mailbox);
}

}  // namespace calyvex::calendar_engine::requests
