#pragma once

#include <string>

#include "framework/app.h"

namespace calyvex::mail {

// The name that a deep link's `app` value must equal.
inline constexpr const char* DEEP_LINK_NAME = "norvanesoft-calyvex";

// Reads an OAuth answer from a deep link's query (only `error`, `app`, `code` and `state`), logs the link without
// its query and fragment, and emits the outcome as "oauth-callback" to every window: {"success":true,"code","state",
// "app"} on success, answered as the result; else {"error","code":null,"state","app"} and the failure text ("No app
// parameter in deep link", "Deep link intended for '{}', not '{}'", "No authorization code found in deep link", the
// text of check_callback_state for a state that the OAuth start did not hand out, has already been used or has
// expired, or for no state at all, or "OAuth error: {}"). A provider's `error` answer passes the same app and state
// checks as a code and then ends the sign-in whose state it carries. A text that is no URL fails with "Invalid deep
// link URL: {}" and emits nothing.
framework::Result<framework::Json> process_deep_link(const framework::AppHandle& app, const std::string& link);

// The command: hands `url` to process_deep_link and answers its result unchanged.
framework::Result<framework::Json> handle_oauth_deep_link(const framework::AppHandle& app, const std::string& url);

// The link as it may be logged: everything from its first "?" or "#" on left out.
std::string link_without_query(const std::string& link);

}  // namespace calyvex::mail
