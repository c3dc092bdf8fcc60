#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace calyvex::state {

// CANCELLED_DETECTIONS: the detectionId of every cancelled detection run. Only ever try-locked, like the
// detection cache; an identifier once added stays until the process ends.
class DetectionCancelSet {
public:
    class Guard {
    public:
        std::set<std::string>& ids() { return set_->ids_; }

    private:
        friend class DetectionCancelSet;
        Guard(DetectionCancelSet& set, std::unique_lock<std::mutex> lock) : set_(&set), lock_(std::move(lock)) {}
        DetectionCancelSet* set_;
        std::unique_lock<std::mutex> lock_;
    };

    // The set, or nothing at once when another holder has it.
    std::optional<Guard> try_lock();

private:
    std::mutex mutex_;
    std::set<std::string> ids_;
};

// Builds the empty set; `detection_cancel_set_ref` calls it once.
DetectionCancelSet* init_detection_cancel_set();
// The process-wide CANCELLED_DETECTIONS, created on first use and never destroyed.
DetectionCancelSet& detection_cancel_set_ref();

}  // namespace calyvex::state
