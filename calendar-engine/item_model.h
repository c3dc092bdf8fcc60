// The item model: one event, to-do or journal entry, with its attachments, as every command and writer
// sees it.

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calendar-engine/file_identity.h"

namespace calyvex::calendar_engine {

class ParsedComponent;

// An inline attachment (ATTACH with VALUE=BINARY and ENCODING=BASE64) of an item.
struct Attachment {
    std::string file_name;   // one safe path component; "" when the file names none
    std::string media_type;  // a plain type/subtype, lower-case
    std::string base64;      // the text as in the file, still encoded
    std::uint64_t size = 0;  // decoded byte count; 0 when corrupt
    bool corrupt = false;    // the base64 text does not decode
};

// One event, to-do or journal entry as every command and writer sees it. Texts are valid UTF-8 without control
// characters other than TAB and LF; dates are already in the written form of the records.
struct CalendarItem {
    std::string id;
    std::string component_type;  // "VEVENT", "VTODO" or "VJOURNAL"
    int calendar_index = 0;      // which VCALENDAR block of the file holds it
    std::string subject;
    std::string from;
    std::string to;
    std::string date;
    std::string start;
    std::string end;            // as written: DTEND (DUE for to-dos), else start + DURATION; "" when neither
    std::string effective_end;  // when the item is over, what every output writes as its end (dates.h)
    std::string due;
    bool all_day = false;
    std::string location;
    std::string status;
    std::string categories;
    std::string uid;
    std::string recurrence_id;
    std::string recurrence;
    // A series' EXDATE and RDATE dates as wall times in the frame of its start (the start's zone, UTC or floating),
    // "YYYY-MM-DDTHH:MM:SS", in file order: what a pattern of wall-clock days holds. Read only beside an RRULE.
    std::vector<std::string> excluded_starts;
    std::vector<std::string> added_starts;
    // The rule's UNTIL in that frame, when it is a UTC moment and the start has a zone (dates.h wall_until).
    std::string recurrence_until;
    std::string description;
    std::uint64_t size = 0;
    std::vector<Attachment> attachments;
    std::vector<std::string> links;  // URI attachments, never fetched
    std::string body;                // X-ALT-DESC;FMTTYPE=text/html, untrusted
    std::string preview;
    bool unreadable = false;  // too large, too deep or not parseable: the fields above are empty
    // The component as the reader parsed it, kept only when asked for and only when a writer would parse exactly
    // the same text, so that the writer serialises it without parsing it a second time.
    std::shared_ptr<ParsedComponent> parsed;
    std::string read_error;  // why an unreadable item cannot be converted ("Item too large to read", ...)
    // What the item is written without, or with a guess: a date that does not exist, a zone read at a fixed offset.
    std::vector<std::string> problems;
};

// What the splitter's line scan learns about a whole file, without parsing any item.
struct FileSummary {
    int item_count = 0;
    int calendar_count = 0;
    std::string display_name;   // the first X-WR-CALNAME, else the file stem
    std::string calendar_name;  // the first X-WR-CALNAME as written (TEXT-escaped), cleaned; "" when none
    // The VTIMEZONE texts with the index of their VCALENDAR block; kept only when asked for.
    std::vector<std::pair<int, std::string>> time_zones;
    // The file as the scan read it, which every later pass over it must find again, and a digest of its bytes.
    std::optional<FileIdentity> identity;
    std::uint64_t digest = 0;
};

}  // namespace calyvex::calendar_engine
