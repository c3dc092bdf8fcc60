/*
 * Turns one calendar component's text into ICS output and finds the zones that text uses.
 * serialize_item cleans the text and parses it with libical, or takes the component the reader
 * already parsed. It strips inline attachments, HTML descriptions and libical's error properties
 * as the options ask, renames or drops TZID parameters, then serialises and refolds the result.
 * Text that libical cannot read or serialise is passed on balanced instead. tzids_used scans raw
 * text for TZID parameters without parsing it, and calendar_header opens the VCALENDAR.
 */
#include "calendar-engine/writers/ics_item.h"

#include <libical/ical.h>

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "calendar-engine/reader/ical_parse.h"
#include "calendar-engine/reader/raw_properties.h"
#include "calendar-engine/reader/time_zones.h"
#include "calendar-engine/text.h"
#include "calendar-engine/writers/text/ics_folding.h"
#include "platform/utf8.h"

namespace calyvex::calendar_engine::writers {
namespace {

// Valid UTF-8 with only TAB, CR and LF among the control characters: what every output must be.
std::string clean_calendar_text(std::string_view text) {
    // Invalid UTF-8 is repaired first, so the byte filter below sees only whole characters and
    // leaves every byte of 0x80 and above alone.
    std::string valid = platform::utf8_lossy(text);
    std::string out;
    out.reserve(valid.size());
    for (char c : valid) {
        auto byte = static_cast<unsigned char>(c);
        // Drops DEL and every C0 control except TAB, CR and LF.
        if ((byte < 0x20 && c != '\t' && c != '\r' && c != '\n') || byte == 0x7f) {
            continue;
        }
        out += c;
    }
    return out;
}

bool is_inline_attachment(icalproperty* attach) {
    const char* value = icalproperty_get_parameter_as_string(attach, "VALUE");
    const char* encoding = icalproperty_get_parameter_as_string(attach, "ENCODING");
    // Only a property with both VALUE=BINARY and ENCODING=BASE64, in any case, counts as inline; a
    // URI attachment is kept.
    return value != nullptr && encoding != nullptr && equals_ignoring_case(value, "BINARY") &&
           equals_ignoring_case(encoding, "BASE64");
}

// Removes the component's own properties of that kind for which `doomed` holds.
template <typename Predicate>
void remove_properties(icalcomponent* component, icalproperty_kind kind, Predicate doomed) {
    // Matches are collected in one walk and removed after it, so no property is freed while the
    // component's iteration still points at it.
    std::vector<icalproperty*> found;
    for (icalproperty* property = icalcomponent_get_first_property(component, kind); property != nullptr;
         property = icalcomponent_get_next_property(component, kind)) {
        if (doomed(property)) {
            found.push_back(property);
        }
    }
    for (icalproperty* property : found) {
        icalcomponent_remove_property(component, property);
        icalproperty_free(property);
    }
}

bool is_html_description(icalproperty* property) {
    const char* name = icalproperty_get_x_name(property);
    return name != nullptr && equals_ignoring_case(name, "X-ALT-DESC");
}

// libical's own complaints about what it could not read are no part of the calendar.
void remove_parser_errors(icalcomponent* component) {
    // X-LIC-ERROR properties are removed at every level, not only in the top component: inside a
    // VALARM too.
    remove_properties(component, ICAL_XLICERROR_PROPERTY, [](icalproperty*) { return true; });
    for (icalcomponent* child = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT); child != nullptr;
         child = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT)) {
        remove_parser_errors(child);
    }
}

// The colon that starts a content line's value: the first one outside quoted parameter values.
std::size_t value_colon(std::string_view line) {
    // A colon inside double quotes belongs to a parameter value. In X;P="a:b":v the answer is the
    // colon before v; a line without such a colon answers its own length.
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            quoted = !quoted;
        } else if (line[i] == ':' && !quoted) {
            return i;
        }
    }
    return line.size();
}

// Takes every TZID parameter that names no written zone off the component's properties and its sub-components', and
// names the written ones as their VTIMEZONEs are named.
void drop_unwritten_zones(icalcomponent* component, const std::function<std::string(const std::string&)>& written) {
    for (icalproperty* property = icalcomponent_get_first_property(component, ICAL_ANY_PROPERTY); property != nullptr;
         property = icalcomponent_get_next_property(component, ICAL_ANY_PROPERTY)) {
        icalparameter* tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
        const char* name = tzid != nullptr ? icalparameter_get_tzid(tzid) : nullptr;
        if (name == nullptr) {
            continue;
        }
        // An empty answer means the zone is not written, so the TZID parameter is removed. A
        // different, non-empty answer renames the parameter to the name its VTIMEZONE has.
        if (const std::string zone = written(name); zone.empty()) {
            icalproperty_remove_parameter_by_kind(property, ICAL_TZID_PARAMETER);
        } else if (zone != name) {
            icalparameter_set_tzid(tzid, zone.c_str());
        }
    }
    // Sub-components such as alarms carry TZIDs too, so the walk recurses into them.
    for (icalcomponent* child = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT); child != nullptr;
         child = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT)) {
        drop_unwritten_zones(child, written);
    }
}

// Serialises a component that belongs to nobody else; `text` is what it was parsed from, for when libical gives
// nothing back.
std::string serialize_component(icalcomponent* component, std::string_view text, const SerializeOptions& options) {
    // Stripping comes before serialising, so removed properties never reach the output; TZIDs are
    // changed only when the options carry a lookup.
    if (!options.keep_inline_attachments) {
        remove_properties(component, ICAL_ATTACH_PROPERTY, is_inline_attachment);
    }
    if (!options.keep_html_description) {
        remove_properties(component, ICAL_X_PROPERTY, is_html_description);
    }
    remove_parser_errors(component);
    if (options.written_zone) {
        drop_unwritten_zones(component, options.written_zone);
    }
    // libical's _r serialiser hands back a heap string that the caller owns; it is freed below
    // after it is copied. When it gives nullptr, the original text is cleaned and balanced
    // instead.
    char* serialized = icalcomponent_as_ical_string_r(component);
    if (serialized == nullptr) {
        return refold_ics(balanced_component_text(clean_calendar_text(text)));
    }
    std::string out = refold_ics(clean_calendar_text(serialized));
    std::free(serialized);
    return out;
}

}  // namespace

std::string serialize_item(std::string_view raw, const SerializeOptions& options) {
    const std::string text = clean_calendar_text(raw);
    ParsedComponent parsed = parse_component_text(text);
    // The cleaned text is parsed, not raw, so control characters and invalid UTF-8 never reach
    // libical.
    if (!parsed) {
        // What libical cannot read still leaves as a component that ends where it began.
        return refold_ics(balanced_component_text(text));
    }
    return serialize_component(parsed.get(), text, options);
}

std::string serialize_item(const ItemToWrite& item, const SerializeOptions& options) {
    // Taking the shared pointer out of the mutable field means each parsed component is used once.
    // Serialising changes the component, so a second call for the same item parses raw afresh.
    std::shared_ptr<ParsedComponent> parsed = std::exchange(item.parsed, nullptr);
    if (!parsed) {
        return serialize_item(item.raw, options);
    }
    // The reader keeps it only when the text it parsed is what clean_calendar_text(raw) would give.
    return serialize_component(parsed->get(), item.raw, options);
}

// Without a zone_text lookup, the empty function makes serialize_component leave TZIDs as they
// are. The returned lambda holds settings by reference, so it must not outlive them.
std::function<std::string(const std::string& tzid)> written_zones(const WriteSettings& settings, int calendar_index) {
    if (!settings.zone_text) {
        return {};
    }
    return [&settings, calendar_index](const std::string& tzid) {
        // A TZID with no VTIMEZONE text gives "", which drops the parameter. Otherwise the name
        // comes from settings.zone_name when it is set, else from zone_name of the TZID.
        if (settings.zone_text(tzid, calendar_index).empty()) {
            return std::string();
        }
        return settings.zone_name ? settings.zone_name(tzid, calendar_index) : zone_name(tzid);
    };
}

std::set<std::string> tzids_used(std::string_view raw) {
    std::set<std::string> tzids;
    std::string unfolded = unfolded_text(raw);
    std::size_t start = 0;
    while (start < unfolded.size()) {
        std::size_t end = unfolded.find('\n', start);
        // When no newline is left, substr with npos takes the rest of the text and start jumps to
        // the end, which ends the loop.
        std::string_view line = std::string_view(unfolded).substr(start, end == std::string::npos ? end : end - start);
        start = end == std::string::npos ? unfolded.size() : end + 1;
        std::size_t semicolon = line.find(';');
        std::size_t colon = value_colon(line);
        // Parameters lie only between the first ';' and the value colon. A line with none, or with
        // its ';' in the value as in SUMMARY:a;b, is skipped.
        if (semicolon == std::string_view::npos || semicolon > colon) {
            continue;
        }
        // Only that parameter section is searched for TZID. An empty name is ignored, and the set
        // keeps each name once, sorted.
        std::string tzid = zone_name(parameter_value(line.substr(semicolon, colon - semicolon), "TZID"));
        if (!tzid.empty()) {
            tzids.insert(tzid);
        }
    }
    return tzids;
}

std::string calendar_header(std::string_view calendar_name, std::string_view method) {
    // Opens the calendar without closing it. METHOD is added only when given, and X-WR-CALNAME is
    // folded because a name can exceed the ICS line length.
    std::string out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Calyvex//calyvexEngine//EN\r\n";
    if (!method.empty()) {
        out += "METHOD:" + std::string(method) + "\r\n";
    }
    if (!calendar_name.empty()) {
        append_folded_line(out, "X-WR-CALNAME:" + std::string(calendar_name));
    }
    return out;
}

}  // namespace calyvex::calendar_engine::writers
