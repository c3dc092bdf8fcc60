#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>

#include "mail/account_settings.h"

namespace calyvex::mail {

// Asks the engine, in one blocking run with the request on its standard input, whether the account's settings work,
// and answers what it says by the result convention of engine runs; the answer is not looked into. Rejected with the
// engine lookup's text or "Failed to execute backend: {}".
std::expected<nlohmann::json, std::string> validate_credentials(const AccountSettings& settings);

}  // namespace calyvex::mail
