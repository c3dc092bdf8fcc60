#pragma once

#include <string>

#include "framework/result.h"

namespace calyvex::discovery {

// Whether the detection run `detection_id` was cancelled; no when CANCELLED_DETECTIONS is busy, so the run goes on
// until its next test.
bool is_key_marked(const std::string& detection_id);

// The command: marks the run `detection_id` as cancelled, whether or not such a run exists (a run not yet started
// stops before its first root). "Failed to cancel detection" when CANCELLED_DETECTIONS is busy; nothing is recorded.
framework::Result<> cancel_detection(const std::string& detection_id);

}  // namespace calyvex::discovery
