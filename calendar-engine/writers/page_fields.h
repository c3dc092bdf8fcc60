// The texts of an item's printed page, in drawing order.

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "calendar-engine/writers/format_writer.h"

namespace calyvex::calendar_engine::writers {

// One labelled line of an item's page: "When", "Where" and the like, with its value (which may hold line breaks).
struct PageRow {
    std::string label;
    std::string value;
};

// The texts of an item's printed page, in the order they are drawn. Plain text only: no markup is ever read from
// calendar text.
struct PageFields {
    std::string heading;                   // the subject, or "(no subject)"
    std::vector<PageRow> rows;             // only the fields that have a value
    std::vector<std::string> description;  // the description's lines; "" for an empty line
    std::vector<std::string> attachments;  // the names of the carried attachments
};

// The page texts of an item: When (with its time zone), Due, Where, Organizer, Attendees, Repeats (in words),
// Status, Categories, then the description and the carried attachments' names.
PageFields page_fields(const ItemToWrite& item);

// The title a page or document of the item carries: its subject, or "(no subject)".
std::string page_title(const CalendarItem& item);

// "Thursday, 2 May 2024, 08:15 – 09:30 (Europe/Berlin, UTC+02:00)" from an item's start and end records. `zone_id`
// is the TZID its start names ("" for none); `all_day` items show their dates only, the exclusive end made inclusive.
std::string when_text(std::string_view start, std::string_view end, bool all_day, std::string_view zone_id);

}  // namespace calyvex::calendar_engine::writers
