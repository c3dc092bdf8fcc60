#pragma once

// Starting the engine service.

#include <expected>
#include <string>

#include "engine/backend_service.h"
#include "engine/surroundings.h"

namespace calyvex::engine {

// Starts the engine service into BACKEND_SERVICE, holding its write lock throughout; does nothing when one runs.
// Fails with the engine lookup's text, "Failed to start backend service: {}", "Failed to get backend service stdin"
// or "Failed to get backend service stdout"; the slot then stays empty.
std::expected<void, std::string> start_backend_service(const Surroundings& surroundings);
std::expected<void, std::string> start_backend_service();

// Starts the engine service at set-up. Runs as a task of its own; its outcome reaches only standard error
// ("Failed to start backend service: {}").
void start_backend_on_setup();

}  // namespace calyvex::engine
