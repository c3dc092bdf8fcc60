/*
 * Keeps the last completed detection list in the shared detection cache together with the clock
 * time it was stored, and answers later runs from it while fresh. Every access uses try_lock, so
 * none of the three functions waits: a busy cache reads as empty, a store is dropped and a clear
 * fails.
 */
#include "discovery/detection_cache.h"

#include "state/detection_cache.h"

namespace calyvex::discovery {

std::chrono::system_clock::time_point system_now() {
    return std::chrono::system_clock::now();
}

std::optional<std::vector<state::FileEntry>> cached_detection_results(const WallClock& clock) {
    auto cache = state::detection_cache_ref().try_lock();
    if (!cache || !cache->value()) {
        return std::nullopt;
    }
    const state::CachedDetection& cached = *cache->value();
    const auto now = clock();
    // duration_cast truncates to whole seconds: 299.9 s counts as 299 and is still fresh, while
    // 300 s is stale. A stored time later than now means the clock went back.
    if (now < cached.stored_at ||
        std::chrono::duration_cast<std::chrono::seconds>(now - cached.stored_at) >= DETECTION_CACHE_LIFETIME) {
        return std::nullopt;
    }
    return cached.entries;
}

void store_detection_cache(const std::vector<state::FileEntry>& list, const WallClock& clock) {
    auto cache = state::detection_cache_ref().try_lock();
    if (!cache) {
        return;
    }
    // The whole entry is replaced, list and time together.
    cache->value() = state::CachedDetection{list, clock()};
}

framework::Result<> clear_pst_cache() {
    auto cache = state::detection_cache_ref().try_lock();
    if (!cache) {
        return framework::fail("Failed to clear cache");
    }
    cache->value().reset();
    return {};
}

}  // namespace calyvex::discovery
