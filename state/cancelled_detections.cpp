/*
 * Makes CANCELLED_DETECTIONS lazily on first use as a heap object that is never freed, starting
 * with an empty set.
 */
#include "state/cancelled_detections.h"

namespace calyvex::state {

DetectionCancelSet* init_detection_cancel_set() {
    return new DetectionCancelSet();
}

DetectionCancelSet& detection_cancel_set_ref() {
    static DetectionCancelSet* const CANCELLED_DETECTIONS = init_detection_cancel_set();
    return *CANCELLED_DETECTIONS;
}

}  // namespace calyvex::state
