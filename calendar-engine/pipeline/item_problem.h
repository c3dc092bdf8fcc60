// How an answer's Errors name a problem with one item.

#pragma once

#include <string>
#include <string_view>

#include "calendar-engine/item_model.h"

namespace calyvex::calendar_engine::pipeline {

// A problem with one item as an answer's Errors carries it: "<subject> (<id>): <problem>", so that the user finds
// the item by the name the calendar shows; an item without a subject is named by its id alone.
std::string item_problem(const CalendarItem& item, std::string_view problem);

}  // namespace calyvex::calendar_engine::pipeline
