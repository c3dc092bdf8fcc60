/*
 * Makes DETECTION_CACHE lazily on first use, starting empty, as a heap object never freed.
 */
#include "state/detection_cache.h"

namespace calyvex::state {

DetectionCache* init_detection_cache() {
    return new DetectionCache();
}

DetectionCache& detection_cache_ref() {
    static DetectionCache* const DETECTION_CACHE = init_detection_cache();
    return *DETECTION_CACHE;
}

}  // namespace calyvex::state
