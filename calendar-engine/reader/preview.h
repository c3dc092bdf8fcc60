// The plain-text view of an item, which several outputs show.

#pragma once

#include <string>

#include "calendar-engine/item_model.h"

namespace calyvex::calendar_engine {

// The plain-text view of an item: When, Due, Where, Organizer, Attendees, Repeats and one Link line per URI
// attachment, each only when it has a value, then an empty line and the description when there is one.
std::string build_preview(const CalendarItem& item);

// The end a view shows after the start: the effective end, unless it is only the start again because the item says
// no end (a meeting without DTEND); "" then.
std::string shown_end(const CalendarItem& item);

}  // namespace calyvex::calendar_engine
