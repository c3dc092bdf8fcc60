/*
 * Decides by plain text checks, without a URL parser, whether a URL may name an OAuth endpoint.
 * is_allowed_endpoint refuses fragments, blanks, control bytes and backslashes, takes the
 * authority up to the first '/' or '?', refuses it when empty or holding '@', and then allows
 * https to any host but http only when is_loopback_authority accepts the host and port.
 */
#include "calendar-engine/requests/endpoint_rule.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace calyvex::calendar_engine::requests {
namespace {

constexpr std::string_view HTTPS = "https://";
constexpr std::string_view HTTP = "http://";

// A bracketed host splits after ']', others at the first colon; the port must be ':' and at least
// one digit, so "localhost:" and "localhost:8a" fail, "[::1]x" fails because "x" lacks the colon,
// and "LOCALHOST:8080" passes after lowering.
bool is_loopback_authority(std::string_view authority) {
    std::string_view host = authority;
    std::string_view port;
    if (host.starts_with('[')) {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        port = host.substr(close + 1);
        host = host.substr(0, close + 1);
    } else if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
        port = host.substr(colon);
        host = host.substr(0, colon);
    }
    if (!port.empty() &&
        (port.size() == 1 || port.front() != ':' ||
         !std::all_of(port.begin() + 1, port.end(), [](unsigned char c) { return std::isdigit(c); }))) {
        return false;
    }
    std::string lower(host);
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "localhost" || lower == "127.0.0.1" || lower == "[::1]";
}

}  // namespace

bool is_allowed_endpoint(std::string_view url) {
    // Bytes up to 0x20 cover the space and C0 controls; taken as unsigned char, bytes above 0x7F
    // pass this check.
    if (url.find('#') != std::string_view::npos ||
        std::ranges::any_of(url, [](unsigned char c) { return c <= 0x20 || c == 0x7F || c == '\\'; })) {
        return false;
    }
    const bool https = url.starts_with(HTTPS);
    if (!https && !url.starts_with(HTTP)) {
        return false;
    }
    const std::string_view rest = url.substr(https ? HTTPS.size() : HTTP.size());
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?"));
    if (authority.empty() || authority.find('@') != std::string_view::npos) {
        return false;
    }
    // An https URL needs nothing more than the checks above.
    return https || is_loopback_authority(authority);
}

}  // namespace calyvex::calendar_engine::requests
