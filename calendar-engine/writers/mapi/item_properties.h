// One item as the property lists of the message formats, free of any container.

#pragma once

#include <string>
#include <vector>

#include "calendar-engine/writers/format_writer.h"
#include "calendar-engine/writers/mapi/named_properties.h"
#include "calendar-engine/writers/mapi/property_types.h"

namespace calyvex::calendar_engine::writers::mapi {

// One item in the property form of the published message formats, free of any container: the message's own
// properties, one list per recipient and one per carried attachment, each list sorted by id. Named properties are
// already mapped through the registry the caller gives (one per output file), so a container writes the lists as
// they are and the registry's map beside them.
struct MessageProperties {
    std::string message_class;  // "IPM.Appointment", "IPM.Task" or "IPM.Activity"
    PropertyList message;
    std::vector<PropertyList> recipients;
    std::vector<PropertyList> attachments;
    // The messages the last embedded.size() attachments hold (a series' exceptions), in their order.
    std::vector<MessageProperties> embedded;
};

// The message class for a component type: VEVENT, VTODO, VJOURNAL.
std::string message_class_for(const std::string& component_type);

// Builds the item's properties: subject, sender (the organizer), recipients (the attendees with their roles), the
// plain-text body, the class's named properties (start, end, all-day, location, busy status, reminder, recurrence),
// and the carried attachments with their names, media types and bytes. Deterministic: the same item always gives
// the same lists, so resumed runs write the same bytes.
//
// A series' overrides become exceptions of its recurrence pattern, each with a hidden attachment that holds the
// exception's own message.
MessageProperties item_properties(const ItemToWrite& item, const WriteSettings& settings,
                                  NamedPropertyRegistry& registry);

// The overrides of a series that its pattern has no place for (the occurrence they replace is none of the pattern's,
// or the rule has no pattern at all), by their index in item.overrides: item_properties leaves them out.
std::vector<std::size_t> overrides_left_out(const ItemToWrite& item, const WriteSettings& settings);

}  // namespace calyvex::calendar_engine::writers::mapi
