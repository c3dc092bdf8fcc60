// One item as a mail message, as the EML, EMLX and MBOX writers and send make it.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calendar-engine/item_model.h"
#include "calendar-engine/writers/format_writer.h"

namespace calyvex::calendar_engine::writers {

// A person of the record form "Name <address>": the organizer, or one attendee.
struct Person {
    std::string name;
    std::string address;
};

// Splits the record form "Name <address>" (or a bare address or other value) back into its parts.
Person parse_person(std::string_view text);

// The people of a record's To field, split at "; ".
std::vector<std::string> split_people(std::string_view joined);

// The item message shared by EML, EMLX, MBOX, merge and send: RFC 5322 headers, then a multipart/mixed of a
// text/plain + text/html alternative, the item as a text/calendar part, and one base64 part per carried attachment.
// CRLF line ends. The same item always gives the same bytes (boundaries come from the item id).
std::string item_message(const ItemToWrite& item, const WriteSettings& settings);

// The moment the message's Date names, in Unix seconds: the item's start (floating and DATE in local time), else its
// DTSTAMP, else the fallback.
std::int64_t message_unix_time(const CalendarItem& item, std::int64_t fallback_unix_seconds);

// The organizer's plain address, or "" when there is none: the envelope sender of MBOX and the sender of EMLX.
std::string organizer_address(const CalendarItem& item);

// The item as a one-item VCALENDAR with the VTIMEZONEs it uses, CRLF, folded: the text/calendar part.
std::string single_item_calendar(const ItemToWrite& item, const WriteSettings& settings, std::string_view method);

}  // namespace calyvex::calendar_engine::writers
