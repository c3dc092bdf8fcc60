#pragma once

// The command that hands an address to the system's default handler.

#include <string>

#include "framework/app.h"

namespace calyvex::app {

// Hands `url` unchanged to the system's default handler and answers once the handler has taken it; the shell
// neither parses nor tests the text. Failure: "Failed to open URL: {}" with the handler's error text.
framework::Result<> open_url(const framework::AppHandle& app, const std::string& url);

}  // namespace calyvex::app
