#pragma once

#include <string>

#include "calendar-engine/item_model.h"

namespace calyvex::calendar_engine {

// The plain-text view of an item: When, Due, Where, Organizer, Attendees, Repeats and one Link line per URI
// attachment, each only when it has a value, then an empty line and the description when there is one.
std::string build_preview(const CalendarItem& item);

}  // namespace calyvex::calendar_engine
