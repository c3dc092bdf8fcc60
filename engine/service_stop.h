#pragma once

// Stopping the engine service.

#include <chrono>
#include <expected>
#include <string>

namespace calyvex::engine {

// How long a stop waits for the engine to end after "exit" before it kills it.
inline constexpr std::chrono::seconds STOP_GRACE{5};

// Stops the engine service: empties BACKEND_SERVICE under its write lock, queues "exit", waits up to STOP_GRACE for
// the engine to end by the service's clock and kills it through its pidfd after that. Always answers success.
std::expected<void, std::string> stop_backend_service();

}  // namespace calyvex::engine
