// One item serialised as iCalendar text, as the ICS file and the messages' calendar part carry it.

#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "calendar-engine/writers/format_writer.h"

namespace calyvex::calendar_engine::writers {

// What serialize_item leaves out.
struct SerializeOptions {
    bool keep_inline_attachments = true;  // URI attachments always stay
    bool keep_html_description = true;    // X-ALT-DESC: untrusted HTML, kept out of messages
    // The TZID of the VTIMEZONE the output carries for a TZID, which the times then name, or "" when it carries
    // none: such a TZID is taken off its times, which then stand as the floating wall time the engine itself reads
    // them as. Unset: every TZID stays as it is.
    std::function<std::string(const std::string& tzid)> written_zone;
};

// written_zone for an item of the given VCALENDAR block, from the zones settings.zone_text gives; unset when the
// settings give none.
std::function<std::string(const std::string& tzid)> written_zones(const WriteSettings& settings, int calendar_index);

// The item's component as libical serialises it, unfolded and folded again (CRLF, 75 octets, whole UTF-8 sequences),
// valid UTF-8 without control characters. A text libical cannot read is passed through as cleaned, refolded text.
std::string serialize_item(std::string_view raw, const SerializeOptions& options);

// serialize_item of the item's text, from the component the reader parsed when it kept one (which this uses up, so
// a second call parses the text again): the same bytes without a second parse.
std::string serialize_item(const ItemToWrite& item, const SerializeOptions& options);

// The TZID parameter values the component's text uses (its sub-components included), as zone_name gives them.
std::set<std::string> tzids_used(std::string_view raw);

// The VCALENDAR opening lines: VERSION, PRODID, an optional METHOD and the calendar name when there is one.
std::string calendar_header(std::string_view calendar_name, std::string_view method);

}  // namespace calyvex::calendar_engine::writers
