#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include "app/state/file_entry.h"

namespace calyvex::state {

// The last result of the system-wide detection and the wall-clock time it was stored at.
struct CachedDetection {
    std::vector<FileEntry> entries;
    std::chrono::system_clock::time_point stored_at;
};

// DETECTION_CACHE: only ever try-locked, so the lock is reachable only through `try_lock`; a busy cache gives the
// operation's "busy" outcome instead of a wait.
class DetectionCache {
public:
    // The content while the lock is held; the lock goes with the guard.
    class Guard {
    public:
        std::optional<CachedDetection>& result() { return cache_->result_; }

    private:
        friend class DetectionCache;
        Guard(DetectionCache& cache, std::unique_lock<std::mutex> lock) : cache_(&cache), lock_(std::move(lock)) {}
        DetectionCache* cache_;
        std::unique_lock<std::mutex> lock_;
    };

    // The content, or nothing at once when another holder has it.
    std::optional<Guard> try_lock();

private:
    std::mutex mutex_;
    std::optional<CachedDetection> result_;
};

// Builds the empty cache; `detection_cache_ref` calls it once.
DetectionCache* init_detection_cache();
// The process-wide DETECTION_CACHE, created on first use and never destroyed.
DetectionCache& detection_cache_ref();

}  // namespace calyvex::state
