/*
 * Makes SERVICE_STATS lazily on first use, with zero counters, as a heap object never freed.
 */
#include "state/service_stats.h"

namespace calyvex::state {

ServiceStats* init_service_stats() {
    return new ServiceStats();
}

ServiceStats& service_stats_ref() {
    static ServiceStats* const SERVICE_STATS = init_service_stats();
    return *SERVICE_STATS;
}

}  // namespace calyvex::state
