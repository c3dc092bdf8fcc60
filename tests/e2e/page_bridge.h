#pragma once

#include <expected>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/webdriver.h"

namespace calyvex::e2e {

// Starts the program with "--automation", `extra_args` and `environment` and waits until the main page's bridge is
// there.
std::expected<WebDriverSession, std::string> start_with_bridge(const std::map<std::string, std::string>& environment,
                                                               const std::vector<std::string>& extra_args = {});

// Calls `name` from the page through window.__CALYVEX_BRIDGE__.invoke; answers {"ok": resolved, "value": the value
// or the rejection, which the bridge gives as a plain text}.
Json invoke_from_page(WebDriverSession& session, const std::string& name, const Json& args = Json::object());

}  // namespace calyvex::e2e
