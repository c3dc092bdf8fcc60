/*
 * Reads the running service's health under the slot's read lock, and restarts the service by a
 * stop, a pause on the surroundings' clock and a fresh start; the statistics come from the shared
 * counters, each loaded on its own.
 */
#include "engine/service_health.h"

#include "engine/service_start.h"
#include "engine/service_stop.h"
#include "state/backend_service_slot.h"

namespace calyvex::engine {

nlohmann::json service_stats_to_value(const state::ServiceStats& stats) {
    const std::uint64_t total = stats.total_requests.load();
    const std::uint64_t successful = stats.successful_requests.load();
    const std::uint64_t failed = stats.failed_requests.load();
    const std::uint64_t time_ms = stats.total_response_time_ms.load();
    const std::uint64_t restarts = stats.restarts.load();
    // Integer division: 1000 ms over 3 requests reports 333; with no requests the average is 0
    // instead of a division by zero.
    return {{"total_requests", total},
            {"successful_requests", successful},
            {"failed_requests", failed},
            {"avg_response_time_ms", total == 0 ? 0 : time_ms / total},
            {"restarts", restarts}};
}

std::expected<nlohmann::json, std::string> get_service_health() {
    // The read guard lives until the return, so a stop, which takes the write lock, cannot empty
    // the slot while the service is read.
    auto slot = state::backend_service_slot_ref().read();
    const std::shared_ptr<BackendService>& service = slot.service();
    if (!service)
        return std::unexpected(std::string("Backend service not running"));
    const bool healthy = service->service_healthy->load();
    MonotonicTime last;
    {
        std::lock_guard lock(service->last_heartbeat->mutex);
        last = service->last_heartbeat->at;
    }
    // Whole seconds, truncated; a negative age is clamped to 0 before it becomes unsigned.
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(service->clock->now() - last);
    return nlohmann::json{{"healthy", healthy},
                          {"last_heartbeat_secs", static_cast<std::uint64_t>(std::max<std::int64_t>(age.count(), 0))},
                          {"stats", service_stats_to_value(state::service_stats_ref())}};
}

std::expected<std::string, std::string> restart_backend(const Surroundings& surroundings) {
    surroundings.console("Manual restart requested...\n");
    // Counted before the stop, so a restart whose start then fails is still counted.
    state::service_stats_ref().restarts.fetch_add(1);
    (void)stop_backend_service();
    // A fresh signal nobody raises, so the pause always runs its full length.
    StopSignal never;
    surroundings.clock->sleep_until(surroundings.clock->now() + RESTART_PAUSE, never);
    if (auto started = start_backend_service(surroundings); !started)
        return std::unexpected(started.error());
    return std::string("Backend service restarted successfully");
}

std::expected<std::string, std::string> restart_backend() {
    return restart_backend(Surroundings{});
}

}  // namespace calyvex::engine
