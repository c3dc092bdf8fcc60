#include "mail/validate_credentials.h"

#include "engine/backend_path.h"
#include "engine/engine_run.h"
#include "engine/run_result.h"
#include "mail/json_request.h"

namespace calyvex::mail {

std::expected<nlohmann::json, std::string> validate_credentials(const AccountSettings& settings) {
    auto engine_path = engine::backend_path();
    if (!engine_path)
        return std::unexpected(engine_path.error());
    nlohmann::json request = account_request_keys(settings);
    request["command"] = "validate-credentials";
    engine::EngineCommand command = json_request_command(request);
    auto run = engine::run_engine_blocking(*engine_path, std::move(command.args), std::move(command.stdin_bytes));
    if (!run)
        return std::unexpected(run.error());
    return engine::run_result(*run);
}

}  // namespace calyvex::mail
