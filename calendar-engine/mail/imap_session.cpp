/*
 * Runs IMAP commands through one libcurl easy handle that the session creates on first use and
 * then keeps, so later commands reuse its connection and sign-in. Every public method goes through
 * perform. perform sets the mailbox URL and either a custom command or an upload, resets the
 * shared Transfer state, runs the transfer and maps a failed libcurl code to an ImapFailure kind.
 * During the call, Transfer's callbacks collect the untagged answer, feed the upload and record
 * the server's last tagged NO or BAD. Methods that need no answer drop the text through
 * without_answer.
 */
#include "calendar-engine/mail/imap_session.h"

#include <curl/curl.h>

#include <optional>
#include <utility>

#include "calendar-engine/mail/imap_text.h"
#include "calendar-engine/mail/tls_policy.h"
#include "calendar-engine/text.h"

namespace calyvex::calendar_engine::mail {
namespace {

// Connect bound for libcurl, in seconds.
constexpr long CONNECT_WAIT_SECONDS = 20;
// Bounds both the wait for a server response and the stall time of the low-speed check.
constexpr long READ_WAIT_SECONDS = 30;

// Brackets a bare IPv6 literal so its colons are not read as the port separator: "::1" becomes
// "[::1]", while "mail.example.org" or an already bracketed "[::1]" pass unchanged.
std::string url_host(const std::string& server) {
    return server.find(':') != std::string::npos && server.front() != '[' ? "[" + server + "]" : server;
}

// For commands whose untagged answer nobody needs.
ImapResult<void> without_answer(const ImapResult<std::string>& answer) {
    // A failure passes through unchanged; on success the collected text is dropped.
    if (!answer) {
        return std::unexpected(answer.error());
    }
    return {};
}

}  // namespace

// State shared by perform and the three libcurl callbacks, which reach it through the pointer
// given as WRITEDATA, READDATA and DEBUGDATA; perform resets all of it but the handle before each
// transfer.
struct ImapSession::Transfer {
    CURL* handle = nullptr;
    std::string response;
    std::optional<TaggedStatus> refusal;  // the last NO or BAD of this transfer
    std::string_view upload;
    // Offset into upload of the next byte to hand to libcurl.
    std::size_t uploaded = 0;
    // Registered as libcurl's error buffer, so it lives exactly as long as the handle it belongs
    // to.
    char error_text[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        if (handle != nullptr) {
            curl_easy_cleanup(handle);  // sends LOGOUT on a live connection
        }
    }

    // Returning the full byte count tells libcurl the chunk was taken; any other count would abort
    // the transfer.
    static std::size_t on_data(char* data, std::size_t size, std::size_t count, void* self) {
        static_cast<Transfer*>(self)->response.append(data, size * count);
        return size * count;
    }

    // With 10 bytes to send and room for 4, the calls hand over 4, 4, 2 and then 0, which libcurl
    // takes as the end of the upload.
    static std::size_t on_upload(char* buffer, std::size_t size, std::size_t count, void* self) {
        auto* transfer = static_cast<Transfer*>(self);
        const std::size_t room = size * count;
        const std::size_t left = transfer->upload.size() - transfer->uploaded;
        const std::size_t n = left < room ? left : room;
        transfer->upload.copy(buffer, n, transfer->uploaded);
        transfer->uploaded += n;
        return n;
    }

    // Only the server's lines are looked at: what we send carries the credentials and is never read here.
    static int on_debug(CURL*, curl_infotype type, char* data, std::size_t size, void* self) {
        // Only incoming header data carries the server's status lines.
        if (type != CURLINFO_HEADER_IN) {
            return 0;
        }
        std::string_view lines(data, size);
        while (!lines.empty()) {
            const auto end = lines.find('\n');
            // A failed command is followed by curl's own LOGOUT, whose OK must not hide the refusal.
            if (auto status = tagged_status(lines.substr(0, end)); status && status->status != "OK") {
                // An OK never clears a stored refusal, so after the transfer this holds the last
                // NO or BAD seen.
                static_cast<Transfer*>(self)->refusal = std::move(status);
            }
            // A last line without '\n' leaves end at npos: substr took the whole rest, and the
            // view is emptied here.
            lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
        }
        return 0;
    }
};

// No handle yet: constructing a session never touches the network.
ImapSession::ImapSession(ImapAccount account) : account_(std::move(account)), transfer_(std::make_unique<Transfer>()) {}

ImapSession::~ImapSession() = default;

// An empty command means upload mode, where libcurl appends upload to the folder named in the URL;
// otherwise command goes out as a custom request. On success the collected untagged text is
// returned.
ImapResult<std::string> ImapSession::perform(std::string_view folder, const std::string& command,
                                             std::string_view upload) {
    Transfer& t = *transfer_;
    // Options are set only when the handle is made; later calls change just URL and request, so
    // the connection carries over.
    if (t.handle == nullptr) {
        t.handle = curl_easy_init();
        if (t.handle == nullptr) {
            return std::unexpected(ImapFailure{
                ImapFailureKind::connect,
                "Cannot connect to " + account_.server + ":" + std::to_string(account_.port) + ": out of memory", ""});
        }
        CURL* h = t.handle;
        // Keeps libcurl from using signals for its timeouts.
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        // The handle can only ever speak IMAP, with or without TLS.
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "imap,imaps");
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, CONNECT_WAIT_SECONDS);
        curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, READ_WAIT_SECONDS);
        // A transfer that moves no byte for the read wait ends, as a silent server would otherwise hold it for ever.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, READ_WAIT_SECONDS);
        apply_tls_policy(h);
        // Credentials never travel in clear, except to this machine, where a plain test server may stand.
        if (!account_.use_ssl) {
            // CURLUSESSL_ALL fails with CURLE_USE_SSL_FAILED when no STARTTLS is offered, reported
            // as no_tls below; CURLUSESSL_TRY goes on in clear.
            curl_easy_setopt(h, CURLOPT_USE_SSL, is_loopback_server(account_.server) ? CURLUSESSL_TRY : CURLUSESSL_ALL);
        }
        curl_easy_setopt(h, CURLOPT_USERNAME, account_.username.c_str());
        if (account_.use_oauth) {
            curl_easy_setopt(h, CURLOPT_XOAUTH2_BEARER, account_.oauth_token.c_str());
            curl_easy_setopt(h, CURLOPT_LOGIN_OPTIONS, "AUTH=XOAUTH2");
        } else {
            curl_easy_setopt(h, CURLOPT_PASSWORD, account_.password.c_str());
        }
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::on_data);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(h, CURLOPT_READFUNCTION, &Transfer::on_upload);
        curl_easy_setopt(h, CURLOPT_READDATA, &t);
        curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &Transfer::on_debug);
        curl_easy_setopt(h, CURLOPT_DEBUGDATA, &t);
        // libcurl calls the debug callback only in verbose mode, and on_debug is where refusals
        // are found.
        curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t.error_text);
    }
    CURL* h = t.handle;
    const std::string url = std::string(account_.use_ssl ? "imaps://" : "imap://") + url_host(account_.server) + ":" +
                            std::to_string(account_.port) + "/" + percent_encode(imap_mailbox_name(folder));
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    const bool uploading = command.empty();
    // nullptr clears a command left from an earlier call, so an upload is a plain append.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, uploading ? nullptr : command.c_str());
    curl_easy_setopt(h, CURLOPT_UPLOAD, uploading ? 1L : 0L);
    if (uploading) {
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload.size()));
    }
    // The callbacks only add to these fields, so what the last call left must go first.
    t.response.clear();
    t.refusal.reset();
    t.upload = upload;
    t.uploaded = 0;
    // Emptied so an old message in the buffer cannot be reported for this transfer.
    t.error_text[0] = '\0';
    const CURLcode code = curl_easy_perform(h);
    if (code == CURLE_OK) {
        // The next call clears response before use, so moving it out is fine.
        return std::move(t.response);
    }

    const std::string where = account_.server + ":" + std::to_string(account_.port);
    // The buffer usually holds the more specific text; curl_easy_strerror covers a code that wrote
    // nothing there.
    const std::string reason = t.error_text[0] != '\0' ? std::string(t.error_text) : curl_easy_strerror(code);
    const std::string server_text = t.refusal ? t.refusal->text : "";
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
            return std::unexpected(
                ImapFailure{ImapFailureKind::connect, "Cannot connect to " + where + ": " + reason, ""});
        case CURLE_OPERATION_TIMEDOUT:
            return std::unexpected(
                ImapFailure{ImapFailureKind::timeout, "Timed out waiting for " + account_.server, ""});
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ISSUER_ERROR:
            return std::unexpected(ImapFailure{ImapFailureKind::tls, "TLS handshake failed: " + reason, ""});
        case CURLE_USE_SSL_FAILED:
            return std::unexpected(ImapFailure{ImapFailureKind::no_tls,
                                               "Server offers no TLS; refusing to send credentials in clear", ""});
        case CURLE_LOGIN_DENIED:
            // A recorded refusal, such as an [AUTHENTICATIONFAILED] line, names the cause better
            // than libcurl's reason.
            return std::unexpected(ImapFailure{ImapFailureKind::authentication,
                                               "Authentication failed: " + (server_text.empty() ? reason : server_text),
                                               server_text});
        default:
            break;
    }
    // A tagged NO or BAD is the server's answer to our command; anything else means the connection went away.
    if (t.refusal) {
        return std::unexpected(ImapFailure{ImapFailureKind::refused, server_text, server_text});
    }
    return std::unexpected(ImapFailure{ImapFailureKind::lost, "Connection to " + where + " lost: " + reason, ""});
}

ImapResult<void> ImapSession::sign_in() {
    // libcurl connects and authenticates before sending any command, so a NOOP that succeeds means
    // the account is signed in.
    return without_answer(perform("", "NOOP", ""));
}

ImapResult<void> ImapSession::examine(std::string_view folder) {
    // EXAMINE opens the folder read-only; a missing folder comes back as refused.
    return without_answer(perform("", "EXAMINE " + imap_quoted(imap_mailbox_name(folder)), ""));
}

ImapResult<char> ImapSession::hierarchy_delimiter() {
    // An empty reference and an empty name ask only for the delimiter, listing no folders.
    auto response = perform("", "LIST \"\" \"\"", "");
    if (!response) {
        return std::unexpected(response.error());
    }
    std::string_view rest = *response;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        if (auto delimiter = list_delimiter(rest.substr(0, end))) {
            return *delimiter;
        }
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    // Reached on an empty answer or when no line carried a delimiter.
    return '/';
}

ImapResult<bool> ImapSession::folder_exists(std::string_view folder) {
    const std::string wire_name = imap_mailbox_name(folder);
    // The name is itself the LIST pattern, where * or % act as wildcards, so only an exact match
    // among the returned names counts.
    auto response = perform("", "LIST \"\" " + imap_quoted(wire_name), "");
    if (!response) {
        return std::unexpected(response.error());
    }
    for (const auto& name : listed_names(*response)) {
        if (name == wire_name) {
            return true;
        }
    }
    return false;
}

ImapResult<void> ImapSession::create(std::string_view folder) {
    return without_answer(perform("", "CREATE " + imap_quoted(imap_mailbox_name(folder)), ""));
}

ImapResult<void> ImapSession::append(std::string_view folder, std::string_view message) {
    // The empty command puts perform in upload mode with folder in the URL.
    return without_answer(perform(folder, "", message));
}

ImapResult<bool> ImapSession::holds_message_id(std::string_view folder, std::string_view message_id) {
    // An id that cannot be sent as a quoted string is reported absent without asking the server.
    if (!fits_quoted_string(message_id)) {
        return false;
    }
    // The folder in the URL selects it, so the search runs there.
    auto response = perform(folder, "UID SEARCH HEADER Message-ID " + imap_quoted(message_id), "");
    if (!response) {
        return std::unexpected(response.error());
    }
    return !searched_uids(*response).empty();
}

}  // namespace calyvex::calendar_engine::mail
