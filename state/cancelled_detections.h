#pragma once

#include <set>
#include <string>

#include "state/try_locked.h"

namespace calyvex::state {

// CANCELLED_DETECTIONS: the detectionId of every cancelled detection run, only ever try-locked; an identifier once
// added stays until the process ends.
using DetectionCancelSet = TryLocked<std::set<std::string>>;

// Builds the empty set; `detection_cancel_set_ref` calls it once.
DetectionCancelSet* init_detection_cancel_set();
// The process-wide CANCELLED_DETECTIONS, created on first use and never destroyed.
DetectionCancelSet& detection_cancel_set_ref();

}  // namespace calyvex::state
