// The random state and verifier of an authorisation, and the verifier's challenge.

#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace calyvex::calendar_engine::requests {

// 32 bytes from the system's random source in base64url without padding (43 characters): a `state` or a
// `code_verifier`. Fails with "Cannot read the system's random source".
std::expected<std::string, std::string> random_token();

// base64url(SHA-256(verifier)) without padding: the S256 `code_challenge`.
std::string code_challenge(std::string_view verifier);

// base64url without padding (RFC 4648, section 5).
std::string base64url(std::string_view bytes);

}  // namespace calyvex::calendar_engine::requests
