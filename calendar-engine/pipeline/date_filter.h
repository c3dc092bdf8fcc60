// The date filter: whether any occurrence of an item falls in the chosen days.

#pragma once

#include <libical/ical.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "calendar-engine/pipeline/run_options.h"
#include "calendar-engine/reader/time_zones.h"

namespace calyvex::calendar_engine::pipeline {

// [from, to) in Unix seconds; an open end is the lowest or highest value.
struct DateRange {
    std::int64_t from = std::numeric_limits<std::int64_t>::min();
    std::int64_t to = std::numeric_limits<std::int64_t>::max();
};

// [start 00:00, end + 1 day 00:00) in the local time of the engine's environment.
DateRange local_day_range(const std::optional<CivilDate>& start, const std::optional<CivilDate>& end);

// What the date filter learned about one item's occurrences.
struct OccurrenceVerdict {
    bool dated = false;                         // the item has a DTSTART or (to-dos) a DUE
    std::vector<std::int64_t> matching_starts;  // starts of the occurrences that overlap the range
    bool cut = false;                           // the expansion stopped at its bound before the range was passed
    std::string refused_rule;                   // why the RRULE was not expanded; only its first occurrence counted
};

// At most this many occurrences of one item are examined.
inline constexpr int MAX_OCCURRENCES = 10000;

// Expands the item's RRULE, RDATE and EXDATE within the bound and collects the occurrences that overlap the range.
// The iterator starts at the range start when the rule allows it (no COUNT). Floating and DATE values are read in
// local time; a TZID resolves through the file's zones.
OccurrenceVerdict examine_occurrences(icalcomponent* item, int calendar_index, TimeZones& zones,
                                      const DateRange& range);

}  // namespace calyvex::calendar_engine::pipeline
