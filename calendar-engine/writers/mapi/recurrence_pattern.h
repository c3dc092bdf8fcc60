// The recurrence blob of an appointment, made from its RRULE, EXDATEs and RDATEs.

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calyvex::calendar_engine::writers::mapi {

// The appointment recurrence blob for an RRULE, or nothing when the published pattern cannot express the rule
// (BYSETPOS on weekly rules, several BYMONTHDAY values, sub-daily frequencies and the like): the caller then writes
// the item's first occurrence and names the rule in the body. `start_local` and `end_local` are the first
// occurrence's wall-clock start and end as Unix seconds read as if UTC (the pattern counts in local minutes).
//
// `deleted_local` (EXDATE) and `added_local` (RDATE) are single starts in the same wall-clock seconds. A deleted one
// goes into the deleted instance dates; an added one becomes an exception of its own day (the day's instance deleted
// and written again as modified at the added time), which holds only when that day has no occurrence of the rule
// and no other added start.
//
// `until_local` is the rule's UNTIL in the same wall-clock seconds, for a UTC UNTIL of a start in a zone: the rule's
// own UNTIL would otherwise be compared with wall-clock times, which ends a series east of UTC an occurrence early,
// or leaves one whose UNTIL is its first start without any occurrence and so without a pattern.
//
// `moved` are the series' overrides, each an exception in place of the occurrence its `original_local` names: that
// day's instance is deleted and comes back modified, with the override's own times and the subject and location it
// changes. One whose original day holds no occurrence of the rule (or one already deleted, moved or added) has no
// place in the pattern and is left out; `placed`, when given, says for each whether it went in.
struct MovedOccurrence {
    std::int64_t original_local = 0;  // the RECURRENCE-ID, in the series' wall clock
    std::int64_t start_local = 0;     // the override's own start and end, in the same wall clock
    std::int64_t end_local = 0;
    std::optional<std::string> subject;   // UTF-8, when it differs from the series'
    std::optional<std::string> location;  // likewise
};

std::optional<std::string> appointment_recurrence_blob(std::string_view rrule, std::int64_t start_local,
                                                       std::int64_t end_local,
                                                       const std::vector<std::int64_t>& deleted_local = {},
                                                       const std::vector<std::int64_t>& added_local = {},
                                                       std::optional<std::int64_t> until_local = std::nullopt,
                                                       const std::vector<MovedOccurrence>& moved = {},
                                                       std::vector<bool>* placed = nullptr);

// A task's recurrence: the same pattern without the appointment's part (no times of day, no exceptions), for a
// to-do whose first occurrence starts (or is due) at `start_local`; `deleted_local` as above.
std::optional<std::string> task_recurrence_blob(std::string_view rrule, std::int64_t start_local,
                                                const std::vector<std::int64_t>& deleted_local = {},
                                                std::optional<std::int64_t> until_local = std::nullopt);

// The recurrence type a blob describes (1 daily, 2 weekly, 3 monthly, 4 yearly), for the type property beside it.
std::int32_t recurrence_type_of(std::string_view blob);

}  // namespace calyvex::calendar_engine::writers::mapi
