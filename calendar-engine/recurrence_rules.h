#pragma once

#include <libical/ical.h>

#include <string>

namespace calyvex::calendar_engine {

// Why libical's recurrence iterator cannot be trusted with the rule, or "" when it can: a BY value outside the range
// the rule language gives it, or BYWEEKNO=-53, on which libical 3.0 writes outside its own tables.
std::string unsafe_rule_reason(const icalrecurrencetype& rule);

// Why libical would expand the VTIMEZONE without bound, or "" when it is safe to register. libical expands every
// STANDARD and DAYLIGHT rule from its DTSTART over the years it covers, so a rule may repeat at most monthly, name no
// hour, minute, second, year day or week number, and a zone may hold only so many rules.
std::string unsafe_zone_reason(icalcomponent* vtimezone);

}  // namespace calyvex::calendar_engine
