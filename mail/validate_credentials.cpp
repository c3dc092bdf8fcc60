/*
 * Adds the command name to the account's request keys, runs the engine once with that request, and
 * returns the run's result, or the run's own failure text.
 */
#include "mail/validate_credentials.h"

#include "engine/engine_run.h"
#include "engine/run_result.h"
#include "mail/json_request.h"

namespace calyvex::mail {

std::expected<nlohmann::json, std::string> validate_credentials(const AccountSettings& settings) {
    nlohmann::json request = account_request_keys(settings);
    request["command"] = "validate-credentials";
    auto run = engine::run_engine(json_request_command(request));
    if (!run)
        return std::unexpected(run.error());
    return engine::run_result(*run);
}

}  // namespace calyvex::mail
