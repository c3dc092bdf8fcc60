#pragma once

// The health of the engine service as the interface reads it, and its restart.

#include <chrono>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/backend_service.h"
#include "engine/surroundings.h"
#include "state/service_stats.h"

namespace calyvex::engine {

// The pause of a restart between its stop and its start.
inline constexpr std::chrono::milliseconds RESTART_PAUSE{500};

// The counters as reported: the average response time in place of the sum, 0 when nothing was counted.
nlohmann::json service_stats_to_value(const state::ServiceStats& stats);

// The running service's health flag, the whole seconds since its last sign of life and the statistics; fails with
// "Backend service not running" when the slot is empty.
std::expected<nlohmann::json, std::string> get_service_health();

// Counts the restart, stops the service, pauses RESTART_PAUSE by the surroundings' clock and starts it again.
// Answers "Backend service restarted successfully", or fails with the start's text.
std::expected<std::string, std::string> restart_backend(const Surroundings& surroundings);
std::expected<std::string, std::string> restart_backend();

}  // namespace calyvex::engine
