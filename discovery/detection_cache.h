#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "framework/result.h"
#include "state/file_entry.h"

namespace calyvex::discovery {

// The wall clock that the detection cache reads; tests give one they can set.
using WallClock = std::function<std::chrono::system_clock::time_point()>;

// The system clock.
std::chrono::system_clock::time_point system_now();

// How long a completed detection answers later runs.
inline constexpr std::chrono::seconds DETECTION_CACHE_LIFETIME{300};

// A copy of the cached list while it is fresh: stored less than 300 whole seconds ago and not in the clock's future
// (a clock set back). Nothing when DETECTION_CACHE is busy, empty or stale; a stale entry stays in place.
std::optional<std::vector<state::FileEntry>> cached_detection_results(const WallClock& clock);

// Stores a copy of the list with the clock's time; does nothing when DETECTION_CACHE is busy.
void store_detection_cache(const std::vector<state::FileEntry>& list, const WallClock& clock);

// The command: empties DETECTION_CACHE; "Failed to clear cache" when it is busy.
framework::Result<> clear_pst_cache();

}  // namespace calyvex::discovery
