/*
 * Formats one item's problem for an answer's Errors, naming the item by subject with id, or by id
 * alone.
 */
#include "calendar-engine/pipeline/item_problem.h"

namespace calyvex::calendar_engine::pipeline {

std::string item_problem(const CalendarItem& item, std::string_view problem) {
    std::string text = item.subject.empty() ? item.id : item.subject + " (" + item.id + ")";
    text += ": ";
    text += problem;
    return text;
}

}  // namespace calyvex::calendar_engine::pipeline
