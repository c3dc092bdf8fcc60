// What the message formats read of an item beyond the item model: its people's roles and
// answers, busy status, reminder and task state.

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calendar-engine/reader/raw_properties.h"

namespace calyvex::calendar_engine::writers::mapi {

// The first alarm the reminder fields can hold: one of any action but NONE whose trigger is relative to the start
// and not after it, or absolute.
struct Reminder {
    std::int32_t minutes_before_start = 0;  // for a relative trigger
    std::optional<std::int64_t> at;         // Unix seconds, for an absolute trigger
};

// An item's component text read once for every detail below: its own properties in order, and its first reminder
// (nothing when it has none), read from the alarms' lines of the same reading.
struct ItemText {
    std::vector<RawProperty> own;
    std::optional<Reminder> reminder;
};
ItemText read_item_text(std::string_view raw);

// An attendee's part in the meeting, from ROLE and CUTYPE.
struct AttendeeRole {
    bool optional = false;  // OPT-PARTICIPANT or NON-PARTICIPANT: a Cc recipient
    bool resource = false;  // CUTYPE=RESOURCE or ROOM: a Bcc recipient, as meeting resources travel
    // The answer PARTSTAT gives, as the recipient's track status: 0 none, 2 tentative, 3 accepted, 4 declined.
    std::int32_t track_status = 0;
};

// One entry per ATTENDEE line with a value, in order: the same people the item model's To field lists.
std::vector<AttendeeRole> attendee_roles(const ItemText& text);

// The importance PRIORITY gives: 2 high (1 to 4), 1 normal (5, none or undefined), 0 low (6 to 9).
std::int32_t importance_of(const ItemText& text);

// Every CATEGORIES value, unescaped, in order, each once: the item's keywords.
std::vector<std::string> category_values(const ItemText& text);

// The instant of COMPLETED as Unix seconds; nothing when there is none or it cannot be read.
std::optional<std::int64_t> completed_at(const ItemText& text);

// The busy status: 0 free (TRANSP:TRANSPARENT), 1 tentative (STATUS:TENTATIVE), 2 busy.
std::int32_t busy_status(const ItemText& text, std::string_view status);

// A to-do's status (0 not started, 1 in progress, 2 complete, 4 deferred) and percent complete.
struct TaskState {
    std::int32_t status = 0;
    int percent = 0;
};
TaskState task_state(const ItemText& text, std::string_view status);

}  // namespace calyvex::calendar_engine::writers::mapi
