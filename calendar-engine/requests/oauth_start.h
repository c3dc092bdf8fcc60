// The start of an OAuth authorisation: the state, the verifier and the address to open.

#pragma once

#include "calendar-engine/requests/request.h"

namespace calyvex::calendar_engine::requests {

inline constexpr RequestKey OAUTH_START_KEYS[] = {
    {"authorization_endpoint", KeyType::String},
    {"client_id", KeyType::String},
    {"client_secret", KeyType::String},
    {"command", KeyType::String},
    {"redirect_uri", KeyType::String},
    {"scope", KeyType::String},
    {"service", KeyType::String},
    {"token_endpoint", KeyType::String},
};

// Starts an authorisation: a fresh state and PKCE verifier, and the provider's address to open: an
// OAuthStartResult.
Reply run_oauth_start(const Request& request, const pipeline::RunContext& context);

}  // namespace calyvex::calendar_engine::requests
