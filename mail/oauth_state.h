#pragma once

#include <optional>
#include <string>

#include "framework/result.h"

namespace calyvex::mail {

// The one place where a deep link's `state` is held against the states that the OAuth start handed out; an error
// text makes the link a failure. The OAuth start does not hand out states yet, so every state passes for now.
framework::Result<> check_callback_state(const std::optional<std::string>& state);

}  // namespace calyvex::mail
