#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>

#include "framework/app.h"

namespace calyvex::mail {

// A provider's OAuth settings, as the caller sends them.
struct OAuthProvider {
    std::string service;
    std::string client_id;
    std::string client_secret;
    std::string redirect_uri;
    std::string authorization_endpoint;
    std::string token_endpoint;
    std::string scope;
};

// Begins a sign-in: the engine, given the request on its standard input, composes the authorisation address with a
// fresh `state` and PKCE challenge; its error lines are echoed on the console as "OAuth backend: {}". On exit code 0
// the answer's `State` is remembered for the deep link that will bring the answer back, and its `AuthUrl` is opened
// in the default browser, only when it is an http or https address. Answers the engine's answer, or the engine
// run's failure object; rejected with the engine lookup's text, "Failed to execute backend: {}", "Failed to wait for
// backend: {}" or "Failed to open browser: {}".
std::expected<nlohmann::json, std::string> initiate_oauth2_flow(const framework::AppHandle& app,
                                                                const OAuthProvider& provider);

}  // namespace calyvex::mail
