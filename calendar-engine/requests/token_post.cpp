/*
 * Sends one form-encoded POST through a libcurl easy handle and collects the answer into a string
 * under a size cap. The handle and header list are held by unique_ptrs, so every return path frees
 * them. collect fills a local Body until the answer would pass MAX_TOKEN_ANSWER_BYTES. After the
 * transfer, the oversize flag is checked first, then libcurl's code, then a 3xx status. Any other
 * status gives the body.
 */
#include "calendar-engine/requests/token_post.h"

#include <curl/curl.h>

#include <memory>

#include "calendar-engine/mail/tls_policy.h"

namespace calyvex::calendar_engine::requests {
namespace {

struct Body {
    std::string bytes;
    bool too_large = false;
};

// libcurl write callback. Returning fewer bytes than size * count makes libcurl abort the transfer
// with a write error.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    const std::size_t length = size * count;
    // The check is on the running total. With 1,048,000 bytes held, a 1,000-byte chunk gives
    // 1,049,000, which is over 1,048,576, so the whole chunk is refused.
    if (body->bytes.size() + length > MAX_TOKEN_ANSWER_BYTES) {
        body->too_large = true;
        return 0;  // ends the transfer: the answer cannot be used anyway
    }
    body->bytes.append(data, length);
    return length;
}

using Handle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using Headers = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

}  // namespace

std::expected<std::string, std::string> post_form(const std::string& endpoint, const std::string& form_body) {
    Handle curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        return std::unexpected("cannot start the HTTP client");
    }
    curl_slist* list = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    list = list ? curl_slist_append(list, "Accept: application/json") : nullptr;
    Headers headers(list, curl_slist_free_all);
    if (!headers) {
        return std::unexpected("cannot start the HTTP client");
    }
    Body body;
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, endpoint.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https,http");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, form_body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form_body.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, CONNECT_TIMEOUT_SECONDS);
    // No byte for the read bound ends the request, whichever phase it waits in.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, READ_TIMEOUT_SECONDS);
    mail::apply_tls_policy(h);
    const CURLcode code = curl_easy_perform(h);
    // This is checked before the libcurl code, because that code is a write error whenever collect
    // stopped the transfer.
    if (body.too_large) {
        return std::unexpected("the answer is larger than 1 MiB");
    }
    if (code != CURLE_OK) {
        return std::unexpected(curl_easy_strerror(code));
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // FOLLOWLOCATION is off, so a 3xx arrives here as an ordinary answer. A 4xx or 5xx body is
    // still given back for the caller to read.
    if (status >= 300 && status < 400) {
        return std::unexpected("the token endpoint answered with a redirect, which is not followed");
    }
    return std::move(body.bytes);
}

}  // namespace calyvex::calendar_engine::requests
