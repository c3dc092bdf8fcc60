#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "state/file_entry.h"
#include "state/try_locked.h"

namespace calyvex::state {

// The last result of the system-wide detection and the wall-clock time it was stored at.
struct CachedDetection {
    std::vector<FileEntry> entries;
    std::chrono::system_clock::time_point stored_at;
};

// DETECTION_CACHE: an optional cached result, only ever try-locked.
using DetectionCache = TryLocked<std::optional<CachedDetection>>;

// Builds the empty cache; `detection_cache_ref` calls it once.
DetectionCache* init_detection_cache();
// The process-wide DETECTION_CACHE, created on first use and never destroyed.
DetectionCache& detection_cache_ref();

}  // namespace calyvex::state
