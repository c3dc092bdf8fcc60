/*
 * Turns an AccountSettings into the JSON object of request keys, one key per field.
 */
#include "mail/account_settings.h"

namespace calyvex::mail {

nlohmann::json account_request_keys(const AccountSettings& settings) {
    // The key names are fixed snake-case texts. port stays a string and the two flags become JSON
    // booleans, so every key is present even when its text is empty.
    return {{"email_service", settings.email_service},
            {"username", settings.username},
            {"password", settings.password},
            {"server", settings.server},
            {"destination_folder", settings.destination_folder},
            {"tenant_id", settings.tenant_id},
            {"client_id", settings.client_id},
            {"client_secret", settings.client_secret},
            {"port", settings.port},
            {"use_ssl", settings.use_ssl},
            {"use_oauth", settings.use_oauth},
            {"oauth_token", settings.oauth_token},
            {"refresh_token", settings.refresh_token}};
}

}  // namespace calyvex::mail
