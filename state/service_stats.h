#pragma once

#include <atomic>
#include <cstdint>

namespace calyvex::state {

// SERVICE_STATS: the engine service's counters, each an atomic of its own; readers take them one by one, not as
// one snapshot.
struct ServiceStats {
    std::atomic<std::uint64_t> total_requests{0};
    std::atomic<std::uint64_t> successful_requests{0};
    std::atomic<std::uint64_t> failed_requests{0};
    std::atomic<std::uint64_t> total_response_time_ms{0};
    std::atomic<std::uint64_t> restarts{0};
};

// Builds the five zero counters; `service_stats_ref` calls it once.
ServiceStats* init_service_stats();
// The process-wide SERVICE_STATS, created on first use and never destroyed.
ServiceStats& service_stats_ref();

}  // namespace calyvex::state
