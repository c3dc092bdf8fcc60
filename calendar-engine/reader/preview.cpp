/*
 * Builds a plain-text preview of a calendar item: a When line when there is a start, labelled
 * lines for the fields that are not empty, one Link line per link, then the description after a
 * blank line.
 */
#include "calendar-engine/reader/preview.h"

namespace calyvex::calendar_engine {
namespace {

// Empty values are left out, so the preview never shows a bare label.
void add_line(std::string& out, std::string_view label, const std::string& value) {
    if (!value.empty()) {
        out.append(label).append(value).append("\n");
    }
}

}  // namespace

// Hides an end that only repeats the start: end "" with effective_end equal to start gives "", so
// When shows the start alone.
std::string shown_end(const CalendarItem& item) {
    return item.end.empty() && item.effective_end == item.start ? std::string() : item.effective_end;
}

std::string build_preview(const CalendarItem& item) {
    std::string out;
    // A to-do's Date falls back to DUE, but it has a When line only with a DTSTART.
    if (!item.start.empty()) {
        out += "When: " + item.start;
        if (const std::string end = shown_end(item); !end.empty()) {
            out += " to " + end;
        }
        out += "\n";
    }
    add_line(out, "Due: ", item.due);
    add_line(out, "Where: ", item.location);
    add_line(out, "Organizer: ", item.from);
    add_line(out, "Attendees: ", item.to);
    add_line(out, "Repeats: ", item.recurrence);
    for (const auto& link : item.links) {
        add_line(out, "Link: ", link);
    }
    // When nothing came before, the description begins with a lone newline.
    if (!item.description.empty()) {
        out += "\n" + item.description;
    }
    return out;
}

}  // namespace calyvex::calendar_engine
