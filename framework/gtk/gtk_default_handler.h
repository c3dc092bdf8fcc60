#pragma once

// Opening an address with the desktop's default application.

#include <string>

#include "framework/result.h"

namespace calyvex::framework {

// Hands `url` to GIO's default application for its scheme (never a shell command line); answers once GIO has
// launched the handler, with GIO's error text otherwise.
Result<> open_with_gio_default_handler(const std::string& url);

}  // namespace calyvex::framework
