/*
 * Runs the OAuth2 code exchange and the token refresh as blocking engine requests, then judges
 * each answer separately from the run. `run_token_request` sends the request, turns a non-zero
 * exit into an error carrying the engine's error output, and otherwise parses standard output. The
 * exchange and refresh functions pass every run or parse failure through unchanged, and only then
 * apply their own judgement.
 */
#include "mail/token_steps.h"

#include "engine/backend_output.h"
#include "engine/engine_run.h"
#include "mail/json_request.h"
#include "platform/utf8.h"

namespace calyvex::mail {
namespace {

using nlohmann::json;

// The text of a member that holds a string, else nothing.
std::optional<std::string> string_member(const json& value, const char* key) {
    if (!value.is_object())
        return std::nullopt;
    auto found = value.find(key);
    if (found == value.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

// Error output is decoded lossily, so invalid UTF-8 from the engine cannot make this step fail.
std::expected<json, std::string> run_token_request(const json& request) {
    auto run = engine::run_engine(json_request_command(request));
    if (!run)
        return std::unexpected(run.error());
    if (run->exit_code != 0)
        return std::unexpected("Backend command failed: " + platform::utf8_lossy(run->stderr_bytes));
    return engine::parse_backend_output(run->stdout_bytes);
}

}  // namespace

std::expected<json, std::string> judge_exchange_answer(const json& answer) {
    // Any `error` member counts as a failure, even a non-string one, which reads as "Unknown
    // error". For example, {"error":"invalid_grant"} gives "Token exchange failed: invalid_grant:
    // ".
    if (answer.is_object() && answer.contains("error"))
        return std::unexpected("Token exchange failed: " + string_member(answer, "error").value_or("Unknown error") +
                               ": " + string_member(answer, "error_description").value_or(""));
    return answer;
}

std::expected<json, std::string> judge_refresh_answer(const json& answer) {
    // Only a non-empty string access_token passes; otherwise `message` is used first, then
    // `error`, then the fixed fallback text.
    if (auto token = string_member(answer, "access_token"); token && !token->empty())
        return answer;
    if (auto message = string_member(answer, "message"))
        return std::unexpected("Token refresh failed: " + *message);
    if (auto error = string_member(answer, "error"))
        return std::unexpected("Token refresh failed: " + *error);
    return std::unexpected(std::string("Token refresh failed: empty access token"));
}

std::expected<json, std::string> exchange_oauth2_token(const std::string& code, const std::string& code_verifier,
                                                       const std::string& client_id, const std::string& client_secret,
                                                       const std::string& redirect_uri,
                                                       const std::string& token_endpoint) {
    auto answer = run_token_request({{"command", "exchange_oauth2_token"},
                                     {"code", code},
                                     {"code_verifier", code_verifier},
                                     {"client_id", client_id},
                                     {"client_secret", client_secret},
                                     {"redirect_uri", redirect_uri},
                                     {"token_endpoint", token_endpoint}});
    // A failed run or unreadable answer is returned as it is, without the "Token exchange failed"
    // prefix.
    if (!answer)
        return answer;
    return judge_exchange_answer(*answer);
}

std::expected<json, std::string> refresh_oauth2_token(const std::string& service, const std::string& refresh_token,
                                                      const std::string& client_id, const std::string& client_secret,
                                                      const std::string& token_endpoint) {
    auto answer = run_token_request({{"command", "refresh_oauth2_token"},
                                     {"service", service},
                                     {"refresh_token", refresh_token},
                                     {"client_id", client_id},
                                     {"client_secret", client_secret},
                                     {"token_endpoint", token_endpoint}});
    if (!answer)
        return answer;
    return judge_refresh_answer(*answer);
}

}  // namespace calyvex::mail
