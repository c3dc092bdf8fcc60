/*
 * Starts an OAuth sign-in by sending the provider's settings to the engine as an "oauth2" request
 * on standard input. The engine's error lines are echoed to the console. From a clean answer with
 * a web address, it remembers the State and then opens the AuthUrl in the default handler. Every
 * other answer is handed back as it is, or rejected.
 */
#include "mail/oauth_start.h"

#include <cstdio>

#include "engine/engine_run.h"
#include "engine/run_result.h"
#include "mail/json_request.h"
#include "mail/oauth_state.h"
#include "mail/url_reader.h"
#include "platform/utf8.h"

namespace calyvex::mail {
namespace {

using nlohmann::json;

// Echoes each error line of the engine; a line that is not UTF-8 ends the echo.
bool echo_oauth_line(std::string_view line) {
    // Returning false stops the echo, so later lines are not shown either.
    if (!platform::is_valid_utf8(line))
        return false;
    const std::string text = "OAuth backend: " + std::string(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    return true;
}

// Only a web address goes to the default handler: any other scheme could start another program.
bool is_web_address(const std::string& address) {
    auto url = read_url(address);
    return url && (url->scheme == "https" || url->scheme == "http");
}

}  // namespace

std::expected<json, std::string> initiate_oauth2_flow(const framework::AppHandle& app, const OAuthProvider& provider) {
    const engine::EngineCommand command =
        json_request_command({{"command", "oauth2"},
                              {"service", provider.service},
                              {"client_id", provider.client_id},
                              {"client_secret", provider.client_secret},
                              {"redirect_uri", provider.redirect_uri},
                              {"authorization_endpoint", provider.authorization_endpoint},
                              {"token_endpoint", provider.token_endpoint},
                              {"scope", provider.scope}});
    // The command callback ignores the engine path it is given. The started hook installs the echo
    // as the line handler for the run.
    auto finished = engine::follow_engine(
        [&](const std::string&) { return command; },
        {.started = [](const platform::ChildProcess&) -> std::expected<platform::LineHandler, std::string> {
            return echo_oauth_line;
        }});
    if (!finished)
        return std::unexpected(finished.error());

    json answer = engine::run_result(*finished);
    // A failed run or a non-object answer is given back as a value, with no state kept and no
    // browser opened.
    if (finished->exit_code != 0 || !answer.is_object())
        return answer;
    auto address = answer.find("AuthUrl");
    if (address == answer.end() || !address->is_string())
        return answer;
    const std::string url = address->get<std::string>();
    // The check comes before the state is remembered, so a refused address leaves no pending state
    // behind.
    if (!is_web_address(url))
        return std::unexpected(std::string("Failed to open browser: the authorisation address is not a web address"));
    // Remembered before the browser opens, so that even a quick answer finds its state.
    if (auto state = answer.find("State"); state != answer.end() && state->is_string())
        remember_oauth_state(state->get<std::string>());
    // If opening fails, the state remembered above stays pending.
    if (framework::Result<> opened = app.open_with_default_handler(url); !opened)
        return std::unexpected("Failed to open browser: " + opened.error());
    return answer;
}

}  // namespace calyvex::mail
