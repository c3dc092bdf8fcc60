#include "calendar-engine/requests/mail_account.h"

#include <optional>
#include <string_view>

#include "calendar-engine/mail/imap_text.h"

namespace calyvex::calendar_engine::requests {
namespace {

// A decimal from 1 to 65535; 0 for anything else.
int port_number(const std::string& text) {
    if (text.empty() || text.size() > 5) {
        return 0;
    }
    int port = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return 0;
        }
        port = port * 10 + (c - '0');
    }
    return port <= 65535 ? port : 0;
}

// A credential with a control character (C0 or DEL) cannot travel safely: without SASL it goes into a LOGIN line,
// where a line break ends the command and what follows is read as commands of its own; libcurl, taking C strings,
// would cut it at a NUL and sign in with a shorter secret; XOAUTH2 separates its fields with 0x01.
std::optional<Reply> control_character_in(const Request& request, std::initializer_list<std::string_view> keys) {
    for (const std::string_view key : keys) {
        for (const char c : text_of(request, key)) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7f) {
                return failed("Invalid request: control character in key " + std::string(key), 2);
            }
        }
    }
    return std::nullopt;
}

}  // namespace

std::expected<MailTarget, Reply> mail_target(const Request& request) {
    const std::string& service = text_of(request, "email_service");
    MailTarget target;
    if (service == "thunderbird") {
        target.local_profile = true;
        return target;
    }
    mail::ImapAccount& account = target.account;
    account.server = text_of(request, "server");
    if (service == "gmail" && account.server.empty()) {
        account.server = "imap.gmail.com";
    } else if (service == "office365" && account.server.empty()) {
        account.server = "outlook.office365.com";
    } else if (service != "gmail" && service != "office365" && service != "imap") {
        return std::unexpected(failed("Invalid request: unknown email_service", 2));
    }
    if (account.server.empty()) {
        return std::unexpected(failed("Invalid request: empty key server", 2));
    }
    if (!mail::is_usable_server_name(account.server)) {
        return std::unexpected(failed("Invalid request: bad server", 2));
    }
    account.use_ssl = request.at("use_ssl").get<bool>();
    const std::string& port = text_of(request, "port");
    account.port = port.empty() ? (account.use_ssl ? 993 : 143) : port_number(port);
    if (account.port == 0) {
        return std::unexpected(failed("Invalid request: bad port", 2));
    }
    if (auto empty = empty_key(request, {"username"})) {
        return std::unexpected(*empty);
    }
    account.use_oauth = request.at("use_oauth").get<bool>();
    if (auto refused = control_character_in(request, {"username", account.use_oauth ? "oauth_token" : "password"})) {
        return std::unexpected(*refused);
    }
    account.username = text_of(request, "username");
    if (account.use_oauth) {
        if (auto empty = empty_key(request, {"oauth_token"})) {
            return std::unexpected(*empty);
        }
        account.oauth_token = text_of(request, "oauth_token");
    } else {
        account.password = text_of(request, "password");
    }
    return target;
}

std::string destination_folder(const Request& request) {
    const std::string& folder = text_of(request, "destination_folder");
    return folder.empty() ? "INBOX" : folder;
}

}  // namespace calyvex::calendar_engine::requests
