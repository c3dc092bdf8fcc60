/*
 * Holds the process-wide set of cancelled detection ids behind a mutex that is only try-locked;
 * try_lock hands back a Guard owning the lock, or nothing at once when the mutex is busy.
 */
#include "app/state/cancelled_detections.h"

namespace calyvex::state {

std::optional<DetectionCancelSet::Guard> DetectionCancelSet::try_lock() {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    return Guard(*this, std::move(lock));
}

DetectionCancelSet* init_detection_cancel_set() { return new DetectionCancelSet(); }

DetectionCancelSet& detection_cancel_set_ref() {
    static DetectionCancelSet* const CANCELLED_DETECTIONS = init_detection_cancel_set();
    return *CANCELLED_DETECTIONS;
}

}  // namespace calyvex::state
