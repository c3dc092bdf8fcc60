/*
 * Records cancelled detection ids in the shared cancel set and answers whether an id is in it,
 * using try_lock for both. Ids are only inserted here, so a marked id stays marked.
 */
#include "discovery/detection_cancel.h"

#include "state/cancelled_detections.h"

namespace calyvex::discovery {

bool is_key_marked(const std::string& detection_id) {
    auto cancelled = state::detection_cancel_set_ref().try_lock();
    return cancelled && cancelled->value().contains(detection_id);
}

framework::Result<> cancel_detection(const std::string& detection_id) {
    auto cancelled = state::detection_cancel_set_ref().try_lock();
    if (!cancelled) {
        return framework::fail("Failed to cancel detection");
    }
    cancelled->value().insert(detection_id);
    return {};
}

}  // namespace calyvex::discovery
