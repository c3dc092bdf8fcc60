// The token requests: trading an authorisation code or a refresh token for tokens.

#pragma once

#include "calendar-engine/requests/request.h"

namespace calyvex::calendar_engine::requests {

inline constexpr RequestKey TOKEN_EXCHANGE_KEYS[] = {
    {"client_id", KeyType::String},      {"client_secret", KeyType::String}, {"code", KeyType::String},
    {"code_verifier", KeyType::String},  {"command", KeyType::String},       {"redirect_uri", KeyType::String},
    {"token_endpoint", KeyType::String},
};

inline constexpr RequestKey TOKEN_REFRESH_KEYS[] = {
    {"client_id", KeyType::String},     {"client_secret", KeyType::String}, {"command", KeyType::String},
    {"refresh_token", KeyType::String}, {"service", KeyType::String},       {"token_endpoint", KeyType::String},
};

// Trades an authorisation code for tokens at the token endpoint; the provider's answer as it came.
Reply run_token_exchange(const Request& request, const pipeline::RunContext& context);

// Trades a refresh token for a new access token; the provider's answer as it came.
Reply run_token_refresh(const Request& request, const pipeline::RunContext& context);

}  // namespace calyvex::calendar_engine::requests
