// The checks that keep libical's expansion of a rule or a zone within bounds.

#pragma once

#include <libical/ical.h>

#include <string>

namespace calyvex::calendar_engine {

// libical expands a zone's changes up to this year (its limit with a 64-bit time_t) for any time past it, so the
// changes up to it bound the cost of an expansion.
inline constexpr int LAST_EXPANDED_YEAR = 2582;

// Why libical's recurrence iterator cannot be trusted with the rule, or "" when it can: a BY value outside the range
// the rule language gives it, or BYWEEKNO=-53, on which libical 3.0 writes outside its own tables.
std::string unsafe_rule_reason(const icalrecurrencetype& rule);

// Why libical would expand the VTIMEZONE without bound, or "" when it is safe to register. libical expands every
// STANDARD and DAYLIGHT rule from its DTSTART over the years it covers, so the guard goes by what that costs, never by
// which parts a rule names: a rule may repeat at most monthly, a zone may hold only so many rules, and they may
// change the offset only so many times over the years libical expands.
std::string unsafe_zone_reason(icalcomponent* vtimezone);

}  // namespace calyvex::calendar_engine
