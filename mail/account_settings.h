#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace calyvex::mail {

// The settings of one mail account, as a send run and a credential check both carry them.
struct AccountSettings {
    std::string email_service;
    std::string username;
    std::string password;
    std::string server;
    std::string destination_folder;
    std::string tenant_id;
    std::string client_id;
    std::string client_secret;
    std::string port;
    bool use_ssl = false;
    bool use_oauth = false;
    std::string oauth_token;
    std::string refresh_token;
};

// The thirteen request keys of the settings, every one always present (empty texts as empty strings).
nlohmann::json account_request_keys(const AccountSettings& settings);

}  // namespace calyvex::mail
