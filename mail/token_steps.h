#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>

namespace calyvex::mail {

// Trades an authorisation code and its code verifier for tokens through one blocking engine run, the request on its
// standard input. Answers the engine's token answer unchanged; rejected with the engine lookup's text, "Failed to
// execute backend: {}", "Backend command failed: {}" (the engine's error output) for a non-zero exit, the reading
// error of the answer, or "Token exchange failed: {}: {}" for an answer that holds `error`.
std::expected<nlohmann::json, std::string> exchange_oauth2_token(
    const std::string& code, const std::string& code_verifier, const std::string& client_id,
    const std::string& client_secret, const std::string& redirect_uri, const std::string& token_endpoint);

// Trades a refresh token for a new access token the same way. Rejected like the exchange, or with "Token refresh
// failed: {}" (the answer's `message`, else its `error`, else "empty access token") for an answer without a
// non-empty `access_token`.
std::expected<nlohmann::json, std::string> refresh_oauth2_token(const std::string& service,
                                                                const std::string& refresh_token,
                                                                const std::string& client_id,
                                                                const std::string& client_secret,
                                                                const std::string& token_endpoint);

// The judgements of a token answer, apart from the run.
std::expected<nlohmann::json, std::string> judge_exchange_answer(const nlohmann::json& answer);
std::expected<nlohmann::json, std::string> judge_refresh_answer(const nlohmann::json& answer);

}  // namespace calyvex::mail
