#pragma once

#include "calendar-engine/item_id.h"
#include "calendar-engine/item_model.h"
#include "calendar-engine/splitter.h"
#include "calendar-engine/time_zones.h"

namespace calyvex::calendar_engine {

// Turns one item component cut out by the splitter into the item model. The id comes from the raw text, so it does
// not depend on what libical can read; the fields come from libical. A component that is too large, too deep or
// unreadable stays an item with empty fields.
CalendarItem read_item(const ComponentBlock& block, TimeZones& zones, ItemIdAssigner& ids);

}  // namespace calyvex::calendar_engine
