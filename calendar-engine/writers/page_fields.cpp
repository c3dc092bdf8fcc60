/*
 * Turns a calendar item and its raw record text into the labelled texts of its printed page.
 * page_fields reads from the raw properties the zone the start names and whether DUE is a plain
 * date. It formats times through read_record_time and zone_words, adds a row only when its value
 * is non-empty, splits the description into lines and names the carried attachments.
 */
#include "calendar-engine/writers/page_fields.h"

#include "calendar-engine/reader/preview.h"
#include "calendar-engine/reader/raw_properties.h"
#include "calendar-engine/writers/text/human_dates.h"
#include "calendar-engine/writers/text/naming.h"
#include "calendar-engine/writers/text/recurrence_words.h"

namespace calyvex::calendar_engine::writers {
namespace {

// An en dash with a space on each side, joining a start and an end.
constexpr std::string_view DASH = " \u2013 ";

// What the records leave out and a page shows: the zone the start names, and whether DUE is a date.
struct RawTimeFacts {
    std::string start_zone_id;
    bool due_is_date = false;
};

RawTimeFacts raw_time_facts(std::string_view raw) {
    RawTimeFacts facts;
    bool seen_start = false;
    bool seen_due = false;
    // The seen flags make only the first DTSTART and the first DUE count.
    for_each_own_property(raw, [&](const RawProperty& property) {
        if (property.name == "DTSTART" && !seen_start) {
            seen_start = true;
            facts.start_zone_id = parameter_value(property.params, "TZID");
        } else if (property.name == "DUE" && !seen_due) {
            seen_due = true;
            // A date value has no 'T': "20240502" is a date, "20240502T081500Z" is not.
            facts.due_is_date = property.value.find('T') == std::string::npos;
        }
    });
    return facts;
}

// Example: "Europe/Berlin" with "UTC+02:00" gives "Europe/Berlin, UTC+02:00"; both empty gives
// "local time".
std::string zone_words(std::string_view zone_id, const std::string& offset_zone) {
    if (!zone_id.empty() && !offset_zone.empty()) {
        return std::string(zone_id) + ", " + offset_zone;
    }
    if (!offset_zone.empty()) {
        return offset_zone;
    }
    // A TZID that resolved to no zone reads as floating time; its name still says what the file meant.
    return zone_id.empty() ? std::string("local time") : std::string(zone_id);
}

std::string due_text(std::string_view due, bool is_date, std::string_view zone_id) {
    HumanTime time;
    // A value that cannot be read is shown exactly as stored.
    if (!read_record_time(due, time)) {
        return std::string(due);
    }
    if (is_date) {
        return time.date;
    }
    return time.date + ", " + time.time + " (" + zone_words(zone_id, time.zone) + ")";
}

// "NEEDS-ACTION" reads "Needs action".
std::string status_words(std::string_view status) {
    std::string out;
    for (char c : status) {
        // ASCII only: bytes outside A–Z pass through unchanged, so UTF-8 text is kept intact.
        char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        out += lower == '-' || lower == '_' ? ' ' : lower;
    }
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') {
        out[0] = static_cast<char>(out[0] - 'a' + 'A');
    }
    return out;
}

// The records join several attendees with "; "; a page gives each its own line.
std::string one_per_line(const std::string& joined) {
    // "a; b; c" becomes "a", "b" and "c" on separate lines; an empty input stays empty, and
    // add_row then drops it.
    std::string out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = joined.find("; ", start);
        out += joined.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos) {
            return out;
        }
        out += '\n';
        start = end + 2;
    }
}

void add_row(PageFields& fields, std::string label, std::string value) {
    // An empty value adds no row, which is how absent fields vanish from the page.
    if (!value.empty()) {
        fields.rows.push_back({std::move(label), std::move(value)});
    }
}

}  // namespace

std::string page_title(const CalendarItem& item) {
    return item.subject.empty() ? std::string("(no subject)") : item.subject;
}

std::string when_text(std::string_view start, std::string_view end, bool all_day, std::string_view zone_id) {
    HumanTime from;
    if (!read_record_time(start, from)) {
        // An unreadable start is shown raw, and the end is then ignored.
        return std::string(start);
    }
    HumanTime to;
    const bool has_end = read_record_time(end, to);
    if (all_day) {
        // An all-day end is the day after the last one; a one-day item shows its day alone.
        const std::string last_day = has_end ? shifted_date(end, -1) : std::string();
        if (last_day.empty() || last_day == from.date || end <= start) {
            return from.date + " (all day)";
        }
        return from.date + std::string(DASH) + last_day + " (all day)";
    }
    const std::string start_text = from.date + ", " + from.time;
    const std::string zone = " (" + zone_words(zone_id, from.zone) + ")";
    if (!has_end) {
        return start_text + zone;
    }
    // The end's date is shown only when it differs from the start's, for instance an end after
    // midnight.
    const std::string end_text = (to.date != from.date ? to.date + ", " : std::string()) + to.time;
    if (to.zone == from.zone) {
        return start_text + std::string(DASH) + end_text + zone;
    }
    // An end in another zone says its own.
    return start_text + zone + std::string(DASH) + end_text + " (" + zone_words({}, to.zone) + ")";
}

PageFields page_fields(const ItemToWrite& written) {
    const CalendarItem& item = written.item;
    const RawTimeFacts facts = raw_time_facts(written.raw);
    PageFields fields;
    fields.heading = page_title(item);
    if (!item.start.empty()) {
        add_row(fields, "When",
                when_text(item.start, item.component_type == "VTODO" ? "" : shown_end(item), item.all_day,
                          facts.start_zone_id));
    }
    if (!item.due.empty()) {
        // No zone id is passed, so a timed due shows only its offset zone, or "local time".
        add_row(fields, "Due", due_text(item.due, facts.due_is_date, {}));
    }
    add_row(fields, "Where", item.location);
    add_row(fields, "Organizer", item.from);
    add_row(fields, "Attendees", one_per_line(item.to));
    if (!item.recurrence.empty()) {
        add_row(fields, "Repeats", recurrence_in_words(item.recurrence));
    }
    add_row(fields, "Status", status_words(item.status));
    add_row(fields, "Categories", item.categories);
    if (!item.description.empty()) {
        // "a\n\nb" gives "a", "" and "b"; a trailing newline leaves a final empty line.
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = item.description.find('\n', start);
            fields.description.push_back(
                item.description.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
    }
    // carried holds indexes into item.attachments, and each is used unchecked, so each must be in
    // range.
    for (std::size_t index : written.carried) {
        fields.attachments.push_back(attachment_file_name(item.attachments[index], index));
    }
    return fields;
}

}  // namespace calyvex::calendar_engine::writers
