/*
 * Builds the answer that starts an OAuth authorisation. run_oauth_start checks the endpoint and
 * the required keys, then draws a state and a PKCE verifier from random_token. auth_url then joins
 * the provider address from the request keys and those two values. The verifier itself goes only
 * into the answer, while the address carries its S256 challenge.
 */
#include "calendar-engine/requests/oauth_start.h"

#include "calendar-engine/requests/endpoint_rule.h"
#include "calendar-engine/requests/pkce.h"
#include "calendar-engine/text.h"

namespace calyvex::calendar_engine::requests {
namespace {

std::string auth_url(const Request& request, const std::string& state, const std::string& verifier) {
    const std::string& endpoint = text_of(request, "authorization_endpoint");
    std::string url = endpoint;
    // Joins onto a query the endpoint already carries, so "…/authorize?tenant=common" becomes
    // "…/authorize?tenant=common&response_type=code&…".
    url += endpoint.find('?') == std::string::npos ? '?' : '&';
    url += "response_type=code";
    url += "&client_id=" + percent_encode(text_of(request, "client_id"));
    url += "&redirect_uri=" + percent_encode(text_of(request, "redirect_uri"));
    url += "&scope=" + percent_encode(text_of(request, "scope"));
    url += "&state=" + percent_encode(state);
    url += "&code_challenge=" + percent_encode(code_challenge(verifier));
    url += "&code_challenge_method=S256";
    if (text_of(request, "service") == "gmail") {
        // Without these the provider hands out no refresh token, or none after the first consent.
        url += "&access_type=offline&prompt=consent";
    }
    return url;
}

}  // namespace

Reply run_oauth_start(const Request& request, const pipeline::RunContext&) {
    if (!is_allowed_endpoint(text_of(request, "authorization_endpoint"))) {
        return failed("Authorization endpoint must use https", 2);
    }
    if (auto empty = empty_key(request, {"client_id", "redirect_uri"})) {
        return *empty;
    }
    const auto state = random_token();
    // When the state fails, it is copied as the verifier, so the one check below reports either
    // failure with its own text.
    const auto verifier = state ? random_token() : state;
    if (!verifier) {
        return failed(verifier.error(), 1);
    }
    Record answer;
    answer["AuthUrl"] = auth_url(request, *state, *verifier);
    answer["State"] = *state;
    answer["CodeVerifier"] = *verifier;
    answer["RedirectUri"] = text_of(request, "redirect_uri");
    answer["Service"] = text_of(request, "service");
    return {answer, 0, ""};
}

}  // namespace calyvex::calendar_engine::requests
