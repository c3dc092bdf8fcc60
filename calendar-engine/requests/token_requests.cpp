/*
 * Turns exchange and refresh requests into form fields, POSTs them to the request's token endpoint
 * and answers the provider's JSON object unchanged. Each run_ function first refuses an empty code
 * or refresh token through empty_key. It then builds its fixed fields in order, adds optional ones
 * only when set, and hands the list to request_tokens. request_tokens checks the endpoint, posts
 * through post_form, and needs the answer to be valid UTF-8 and one JSON object. A refused
 * endpoint exits with code 2; every later failure exits with code 1 under the "Token request
 * failed: " prefix.
 */
#include "calendar-engine/requests/token_requests.h"

#include <utility>
#include <vector>

#include "calendar-engine/requests/endpoint_rule.h"
#include "calendar-engine/requests/token_post.h"
#include "calendar-engine/text.h"
#include "platform/utf8.h"

namespace calyvex::calendar_engine::requests {
namespace {

using Field = std::pair<std::string_view, std::string>;

// Joins fields as name=value with '&' in the vector's order; only values are percent-encoded. For
// example, client_id "client 1" becomes client_id=client%201, as the tests expect.
std::string form_body(const std::vector<Field>& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) {
            body += '&';
        }
        body += std::string(name) + '=' + percent_encode(value);
    }
    return body;
}

Reply token_failure(const std::string& reason) {
    return failed("Token request failed: " + reason, 1);
}

// Posts the form and answers the provider's body as it came, whatever the HTTP status, when it is one JSON object:
// a 400 answer with `error` is the caller's to read.
Reply request_tokens(const Request& request, const std::vector<Field>& fields) {
    const std::string& endpoint = text_of(request, "token_endpoint");
    if (!is_allowed_endpoint(endpoint)) {
        return failed("Token endpoint must use https", 2);
    }
    const auto body = post_form(endpoint, form_body(fields));
    if (!body) {
        return token_failure(body.error());
    }
    if (!platform::is_valid_utf8(*body)) {
        return token_failure("the answer is not valid UTF-8");
    }
    // The false argument asks for a discarded value instead of an exception, so malformed text
    // reaches the check below rather than throwing.
    Record answer = Record::parse(*body, nullptr, false);
    if (answer.is_discarded() || !answer.is_object()) {
        return token_failure("the answer is not a JSON object");
    }
    return {std::move(answer), 0, ""};
}

// An empty value leaves the field out entirely, so an empty client_secret is never sent as
// "client_secret=".
void add_when_set(std::vector<Field>& fields, std::string_view name, const std::string& value) {
    if (!value.empty()) {
        fields.emplace_back(name, value);
    }
}

}  // namespace

Reply run_token_exchange(const Request& request, const pipeline::RunContext&) {
    if (auto empty = empty_key(request, {"code"})) {
        return *empty;
    }
    std::vector<Field> fields{
        {"grant_type", "authorization_code"},
        {"code", text_of(request, "code")},
        {"redirect_uri", text_of(request, "redirect_uri")},
        {"client_id", text_of(request, "client_id")},
    };
    add_when_set(fields, "client_secret", text_of(request, "client_secret"));
    add_when_set(fields, "code_verifier", text_of(request, "code_verifier"));
    return request_tokens(request, fields);
}

Reply run_token_refresh(const Request& request, const pipeline::RunContext&) {
    if (auto empty = empty_key(request, {"refresh_token"})) {
        return *empty;
    }
    std::vector<Field> fields{
        {"grant_type", "refresh_token"},
        {"refresh_token", text_of(request, "refresh_token")},
        {"client_id", text_of(request, "client_id")},
    };
    add_when_set(fields, "client_secret", text_of(request, "client_secret"));
    return request_tokens(request, fields);
}

}  // namespace calyvex::calendar_engine::requests
