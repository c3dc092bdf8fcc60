#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "framework/result.h"

namespace calyvex::mail {

// Remembers a `state` that the OAuth start handed out, for ten minutes and one answer.
void remember_oauth_state(const std::string& state,
                          std::chrono::steady_clock::time_point handed_out = std::chrono::steady_clock::now());

// The one place where a deep link's `state` is held against the states that the OAuth start handed out; an error
// text makes the link a failure. Only a state handed out less than ten minutes ago and not used before passes, and
// passing uses it.
framework::Result<> check_callback_state(const std::optional<std::string>& state);

}  // namespace calyvex::mail
