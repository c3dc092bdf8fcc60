/*
 * Same try-lock pattern for the detection cache: the Guard owns the lock, and the instance is
 * created on first use and never deleted.
 */
#include "app/state/detection_cache.h"

namespace calyvex::state {

std::optional<DetectionCache::Guard> DetectionCache::try_lock() {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    return Guard(*this, std::move(lock));
}

DetectionCache* init_detection_cache() { return new DetectionCache(); }

DetectionCache& detection_cache_ref() {
    static DetectionCache* const DETECTION_CACHE = init_detection_cache();
    return *DETECTION_CACHE;
}

}  // namespace calyvex::state
