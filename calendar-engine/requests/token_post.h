// The POST of a token request, with its bounds on waiting and on the answer's size.

#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace calyvex::calendar_engine::requests {

// How long a token request may wait: connecting (name resolution included), and each stretch without a byte read.
inline constexpr long CONNECT_TIMEOUT_SECONDS = 20;
inline constexpr long READ_TIMEOUT_SECONDS = 30;

// The most of an answer's body that is read.
inline constexpr std::size_t MAX_TOKEN_ANSWER_BYTES = std::size_t{1} << 20;

// POSTs the form body to the endpoint (which the caller checked) with `Accept: application/json`, verifying the
// certificate chain and host name against the system's trust store or the file named by SSL_CERT_FILE. No redirect
// is followed. Gives the body of whatever the server answered, or a reason that quotes neither the body nor any
// request value (libcurl's own text for its failure).
std::expected<std::string, std::string> post_form(const std::string& endpoint, const std::string& form_body);

}  // namespace calyvex::calendar_engine::requests
