#pragma once

#include <expected>
#include <string>

namespace calyvex::engine {

// Stops the persistent engine service, waiting for it to end. Always answers success.
std::expected<void, std::string> stop_backend_service();

}  // namespace calyvex::engine
