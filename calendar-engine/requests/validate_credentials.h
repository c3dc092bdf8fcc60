// The validate-credentials request: sign in and check the destination folder.

#pragma once

#include "calendar-engine/requests/request.h"

namespace calyvex::calendar_engine::requests {

inline constexpr RequestKey VALIDATE_CREDENTIALS_KEYS[] = {
    {"client_id", KeyType::String},     {"client_secret", KeyType::String},
    {"command", KeyType::String},       {"destination_folder", KeyType::String},
    {"email_service", KeyType::String}, {"oauth_token", KeyType::String},
    {"password", KeyType::String},      {"port", KeyType::String},
    {"refresh_token", KeyType::String}, {"server", KeyType::String},
    {"tenant_id", KeyType::String},     {"use_oauth", KeyType::Boolean},
    {"use_ssl", KeyType::Boolean},      {"username", KeyType::String},
};

// Signs in to the mail account the request names and checks its destination folder: a CredentialValidationResult.
Reply run_validate_credentials(const Request& request, const pipeline::RunContext& context);

}  // namespace calyvex::calendar_engine::requests
