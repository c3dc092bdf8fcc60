// One IMAP session over libcurl: sign-in, folders, appends and searches on a connection kept
// between commands.

#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace calyvex::calendar_engine::mail {

// Where and as whom to sign in. The password and the token are secrets: they go to libcurl and nowhere else.
struct ImapAccount {
    std::string server;
    int port = 993;
    bool use_ssl = true;  // TLS from the first byte; otherwise plain, upgraded with STARTTLS when offered
    std::string username;
    std::string password;
    bool use_oauth = false;  // AUTHENTICATE XOAUTH2 with `oauth_token` instead of the password
    std::string oauth_token;
};

enum class ImapFailureKind {
    connect,         // the server could not be reached
    tls,             // the handshake or the certificate check failed
    no_tls,          // a plain server offered no STARTTLS and is not on this machine
    authentication,  // the server refused the sign-in
    timeout,         // a connect or a read waited past its bound
    lost,            // the connection broke while a command was under way
    refused,         // the server answered NO or BAD to a command
};

// `message` is the failure as the engine reports it ("Authentication failed: ..."); `server_text` is the server's
// own text of a refusal.
struct ImapFailure {
    ImapFailureKind kind;
    std::string message;
    std::string server_text;
};

template <typename T>
using ImapResult = std::expected<T, ImapFailure>;

// One signed-in IMAP connection through libcurl: TLS always verifies the chain and the host name against the system's
// store or SSL_CERT_FILE; a connect waits at most 20 s and each read at most 30 s. Folder names are UTF-8. A call
// after a lost connection connects and signs in again.
class ImapSession {
  public:
    explicit ImapSession(ImapAccount account);
    ~ImapSession();
    ImapSession(const ImapSession&) = delete;
    ImapSession& operator=(const ImapSession&) = delete;

    ImapResult<void> sign_in();
    ImapResult<void> examine(std::string_view folder);
    // The hierarchy delimiter of the account's folders ('/' when the server names none).
    ImapResult<char> hierarchy_delimiter();
    ImapResult<bool> folder_exists(std::string_view folder);
    ImapResult<void> create(std::string_view folder);
    // Appends one message (CRLF line ends) to the folder; success means the server answered OK.
    ImapResult<void> append(std::string_view folder, std::string_view message);
    // True when the folder holds a message with this Message-ID header ("<id@host>").
    ImapResult<bool> holds_message_id(std::string_view folder, std::string_view message_id);

  private:
    struct Transfer;
    ImapResult<std::string> perform(std::string_view folder, const std::string& command, std::string_view upload);

    ImapAccount account_;
    std::unique_ptr<Transfer> transfer_;
};

}  // namespace calyvex::calendar_engine::mail
