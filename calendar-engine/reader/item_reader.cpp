#include "calendar-engine/reader/item_reader.h"

#include <libical/ical.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "calendar-engine/reader/attachments.h"
#include "calendar-engine/reader/dates.h"
#include "calendar-engine/reader/ical_parameters.h"
#include "calendar-engine/reader/ical_parse.h"
#include "calendar-engine/reader/preview.h"
#include "calendar-engine/reader/raw_properties.h"
#include "calendar-engine/text.h"
#include "platform/utf8.h"

namespace calyvex::calendar_engine {
namespace {

struct RawFacts {
    std::string uid;
    std::string recurrence_id;
    std::string rrule;
    bool has_uid = false;
};

RawFacts scan_raw(const std::string& raw) {
    RawFacts facts;
    bool have_rid = false;
    bool have_rrule = false;
    for_each_own_property(raw, [&](const RawProperty& property) {
        if (property.name == "UID" && !facts.has_uid && !property.value.empty()) {
            facts.uid = property.value;
            facts.has_uid = true;
        } else if (property.name == "RECURRENCE-ID" && !have_rid) {
            facts.recurrence_id = parameter_value(property.params, "TZID") + ":" + property.value;
            have_rid = true;
        } else if (property.name == "RRULE" && !have_rrule) {
            facts.rrule = property.value;
            have_rrule = true;
        }
    });
    return facts;
}

icalcomponent* find_item(icalcomponent* root, icalcomponent_kind kind) {
    if (icalcomponent_isa(root) == kind) {
        return root;
    }
    return icalcomponent_get_first_component(root, kind);
}

icalcomponent_kind kind_of(const std::string& name) {
    if (name == "VTODO") {
        return ICAL_VTODO_COMPONENT;
    }
    if (name == "VJOURNAL") {
        return ICAL_VJOURNAL_COMPONENT;
    }
    return ICAL_VEVENT_COMPONENT;
}

std::string text_of(icalcomponent* item, icalproperty_kind kind) {
    icalproperty* property = icalcomponent_get_first_property(item, kind);
    if (property == nullptr) {
        return {};
    }
    const char* value = icalproperty_get_value_as_string(property);
    return value != nullptr ? clean_text(value) : std::string();
}

// TEXT values come back from libical re-escaped by get_value_as_string; the typed getters give them plain.
std::string plain_text_of(icalcomponent* item, icalproperty_kind kind, const char* (*getter)(const icalproperty*)) {
    icalproperty* property = icalcomponent_get_first_property(item, kind);
    if (property == nullptr) {
        return {};
    }
    const char* value = getter(property);
    return value != nullptr ? clean_text(value) : std::string();
}

// "Name <address>" for a mailto address with a CN, the address alone without one, any other value as written.
std::string person(icalproperty* property) {
    const char* value = icalproperty_get_value_as_string(property);
    std::string text = value != nullptr ? clean_text(value) : std::string();
    if (text.size() < 7 || !equals_ignoring_case(std::string_view(text).substr(0, 7), "mailto:")) {
        return text;
    }
    std::string address = text.substr(7);
    const std::string name = clean_text(parameter_text(property, "CN"));
    return name.empty() ? address : name + " <" + address + ">";
}

void read_attachments(icalcomponent* item, CalendarItem& out) {
    for (icalproperty* attach = icalcomponent_get_first_property(item, ICAL_ATTACH_PROPERTY); attach != nullptr;
         attach = icalcomponent_get_next_property(item, ICAL_ATTACH_PROPERTY)) {
        if (auto attachment = inline_attachment(attach)) {
            out.attachments.push_back(std::move(*attachment));
        } else if (auto link = attachment_link(attach)) {
            out.links.push_back(std::move(*link));
        }
    }
}

// A date or time that does not exist is left out of every field, and a zone guessed from a display name's offset is
// only as right as that offset: the item says so in `Errors`, whatever format it goes to.
void note_time_problems(icalcomponent* item, const ItemTimes& times, TimeZones& zones, CalendarItem& out) {
    const bool todo = icalcomponent_isa(item) == ICAL_VTODO_COMPONENT;
    const std::pair<const char*, const TimeValue*> read[] = {
        {"DTSTART", &times.start}, {todo ? "DUE" : "DTEND", &times.end}, {"DTSTAMP", &times.stamp}};
    for (const auto& [name, value] : read) {
        if (!value->impossible.empty()) {
            out.problems.push_back(std::string(name) + " " + value->impossible +
                                   " is not a real date or time; the field is left out");
        }
    }
    for (const auto& [name, value] : read) {
        if (std::string note = value->zone != nullptr ? zones.guessed_offset_note(value->zone) : std::string();
            !note.empty()) {
            out.problems.push_back(note);
            break;
        }
    }
}

void read_fields(icalcomponent* item, const ComponentBlock& block, TimeZones& zones, CalendarItem& out) {
    const int calendar = block.calendar_index;
    out.subject = plain_text_of(item, ICAL_SUMMARY_PROPERTY, icalproperty_get_summary);
    out.location = plain_text_of(item, ICAL_LOCATION_PROPERTY, icalproperty_get_location);
    out.description = plain_text_of(item, ICAL_DESCRIPTION_PROPERTY, icalproperty_get_description);
    out.uid = plain_text_of(item, ICAL_UID_PROPERTY, icalproperty_get_uid);
    out.status = text_of(item, ICAL_STATUS_PROPERTY);
    if (icalproperty* organizer = icalcomponent_get_first_property(item, ICAL_ORGANIZER_PROPERTY)) {
        out.from = person(organizer);
    }
    for (icalproperty* attendee = icalcomponent_get_first_property(item, ICAL_ATTENDEE_PROPERTY); attendee != nullptr;
         attendee = icalcomponent_get_next_property(item, ICAL_ATTENDEE_PROPERTY)) {
        out.to += (out.to.empty() ? "" : "; ") + person(attendee);
    }
    for (icalproperty* category = icalcomponent_get_first_property(item, ICAL_CATEGORIES_PROPERTY); category != nullptr;
         category = icalcomponent_get_next_property(item, ICAL_CATEGORIES_PROPERTY)) {
        const char* value = icalproperty_get_categories(category);
        if (value != nullptr && *value != '\0') {
            out.categories += (out.categories.empty() ? "" : ", ") + clean_text(value);
        }
    }

    const ItemTimes times = read_item_times(item, calendar, zones);
    note_time_problems(item, times, zones, out);
    out.start = format_time(times.start);
    out.end = format_time(times.end);
    out.effective_end = format_time(times.effective_end);
    if (out.component_type == "VTODO") {
        out.due = format_time(times.due);
    }
    out.all_day = times.start.present && times.start.time.is_date;
    out.date = times.start.present                                  ? out.start
               : out.component_type == "VTODO" && times.due.present ? out.due
                                                                    : format_time(times.stamp);
    if (!out.recurrence.empty()) {
        out.excluded_starts = wall_starts(item, ICAL_EXDATE_PROPERTY, times.start, calendar, zones);
        out.added_starts = wall_starts(item, ICAL_RDATE_PROPERTY, times.start, calendar, zones);
        out.recurrence_until = wall_until(item, times.start);
    }
    out.recurrence_id =
        format_time(read_time(icalcomponent_get_first_property(item, ICAL_RECURRENCEID_PROPERTY), calendar, zones));

    for (icalproperty* x = icalcomponent_get_first_property(item, ICAL_X_PROPERTY); x != nullptr;
         x = icalcomponent_get_next_property(item, ICAL_X_PROPERTY)) {
        const char* name = icalproperty_get_x_name(x);
        if (name != nullptr && equals_ignoring_case(name, "X-ALT-DESC") &&
            equals_ignoring_case(parameter_text(x, "FMTTYPE"), "text/html")) {
            const char* value = icalproperty_get_x(x);
            out.body = value != nullptr ? clean_text(value) : std::string();
            break;
        }
    }
}

// NUL would end libical's reading of the text early; it is no character of a calendar anyway.
std::string without_nul(const std::string& raw) {
    std::string text = raw;
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    return text;
}

std::string id_from_text(const std::string& text, const RawFacts& facts, ItemIdAssigner& ids) {
    return facts.has_uid ? ids.assign_with_uid(facts.uid, facts.recurrence_id)
                         : ids.assign_by_content(unfolded_text(text));
}

// The item as libical reads it from a block that may be parsed; `parsed` owns it. nullptr, with the reason in
// `problem`, when libical reads nothing.
icalcomponent* parse_item(std::string_view text, const ComponentBlock& block, ParsedComponent& parsed,
                          std::string& problem) {
    // The text is balanced first, so a component left open or holding a stray END reads as the splitter cut it.
    parsed = parse_component_text(text);
    icalcomponent* item = parsed ? find_item(parsed.get(), kind_of(block.name)) : nullptr;
    if (item == nullptr) {
        problem = parsed.problem().empty() ? "libical could not read it" : parsed.problem();
    }
    return item;
}

// True when the text reaches libical exactly as the writers' serialisation would hand it over: valid UTF-8 without
// control characters other than TAB, CR and LF.
bool is_clean_calendar_text(const std::string& text) {
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t' && c != '\r' && c != '\n') || byte == 0x7f) {
            return false;
        }
    }
    return platform::is_valid_utf8(text);
}

// `id` gives the item its id from the raw text; it runs before libical sees the item. `rrule` is the item's first
// RRULE when an earlier reading of the text found it, which spares reading the text for it again.
CalendarItem read_item_identified(const ComponentBlock& block, TimeZones& zones, const ItemReadNeeds& needs,
                                  const std::function<std::string(const std::string& text, const RawFacts&)>& id,
                                  const std::optional<std::string>& rrule = std::nullopt) {
    CalendarItem item;
    item.component_type = block.name;
    item.calendar_index = block.calendar_index;
    item.size = block.raw_size;
    item.unreadable = true;
    if (block.oversize) {
        item.id = id(block.raw, RawFacts{});
        item.preview = "Item too large to read";
        item.read_error = item.preview;
        return item;
    }
    std::string text = without_nul(block.raw);
    RawFacts facts;
    if (rrule) {
        facts.rrule = *rrule;
    } else {
        facts = scan_raw(text);
    }
    item.id = id(text, facts);
    if (block.too_deep) {
        item.preview = build_preview(item);
        item.read_error = "Item is nested too deeply";
        return item;
    }
    // A writer may take the parsed component only when it would have parsed the very same text itself.
    const bool keep = needs.component && !block.malformed && is_clean_calendar_text(text);
    ParsedComponent parsed;
    if (icalcomponent* component = parse_item(text, block, parsed, item.read_error)) {
        item.unreadable = false;
        item.recurrence = clean_text(facts.rrule);
        if (needs.fields) {
            read_fields(component, block, zones, item);
        } else {
            // The problems name the item by its subject, which the writer then needs.
            item.subject = plain_text_of(component, ICAL_SUMMARY_PROPERTY, icalproperty_get_summary);
            note_time_problems(component, read_item_times(component, block.calendar_index, zones), zones, item);
        }
        read_attachments(component, item);
        if (keep && component == parsed.get()) {
            item.parsed = std::make_shared<ParsedComponent>(std::move(parsed));
        }
    }
    if (needs.preview) {
        item.preview = build_preview(item);
    }
    return item;
}

}  // namespace

CalendarItem read_item(const ComponentBlock& block, TimeZones& zones, ItemIdAssigner& ids, const ItemReadNeeds& needs) {
    return read_item_identified(block, zones, needs, [&](const std::string& text, const RawFacts& facts) {
        if (block.oversize) {
            // Its text was not kept; the ordinal among oversize items without text still makes the id unique and
            // stable.
            return ids.assign_by_content(text);
        }
        return id_from_text(text, facts, ids);
    });
}

CalendarItem read_item_with_id(const ComponentBlock& block, TimeZones& zones, const ItemKey& key,
                               const ItemReadNeeds& needs) {
    return read_item_identified(
        block, zones, needs, [&](const std::string&, const RawFacts&) { return key.id; }, key.rrule);
}

std::string read_item_id(const ComponentBlock& block, ItemIdAssigner& ids) {
    return read_item_key(block, ids).id;
}

ItemKey read_item_key(const ComponentBlock& block, ItemIdAssigner& ids) {
    if (block.oversize) {
        return {ids.assign_by_content(block.raw), std::nullopt};
    }
    const std::string text = without_nul(block.raw);
    RawFacts facts = scan_raw(text);
    std::string id = id_from_text(text, facts, ids);
    return {std::move(id), std::move(facts.rrule)};
}

std::optional<std::string> read_item_id_from_key_lines(const ComponentBlock& block, ItemIdAssigner& ids) {
    if (block.oversize) {
        return read_item_id(block, ids);
    }
    if (block.key_lines_unsure) {
        return std::nullopt;
    }
    // Every line that can make or hide the UID or RECURRENCE-ID is among the key lines, so they give the same facts.
    const std::string text = without_nul(block.raw);
    const RawFacts facts = scan_raw(text);
    if (!facts.has_uid) {
        return std::nullopt;
    }
    return ids.assign_with_uid(facts.uid, facts.recurrence_id);
}

bool item_is_readable(const ComponentBlock& block) {
    if (block.oversize || block.too_deep) {
        return false;
    }
    ParsedComponent parsed;
    std::string problem;
    return parse_item(without_nul(block.raw), block, parsed, problem) != nullptr;
}

}  // namespace calyvex::calendar_engine
