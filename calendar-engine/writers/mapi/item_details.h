#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// What the message formats want of an item beyond the item model, read from the component's own text.
namespace calyvex::calendar_engine::writers::mapi {

// An attendee's part in the meeting, from ROLE and CUTYPE.
struct AttendeeRole {
    bool optional = false;  // OPT-PARTICIPANT or NON-PARTICIPANT: a Cc recipient
    bool resource = false;  // CUTYPE=RESOURCE or ROOM: a Bcc recipient, as meeting resources travel
};

// One entry per ATTENDEE line with a value, in order: the same people the item model's To field lists.
std::vector<AttendeeRole> attendee_roles(std::string_view raw);

// The first alarm's lead time in minutes, for an alarm relative to the start; nothing when there is none.
std::optional<std::int32_t> reminder_minutes_before_start(std::string_view raw);

// The busy status: 0 free (TRANSP:TRANSPARENT), 1 tentative (STATUS:TENTATIVE), 2 busy.
std::int32_t busy_status(std::string_view raw, std::string_view status);

// A to-do's status (0 not started, 1 in progress, 2 complete, 4 deferred) and percent complete.
struct TaskState {
    std::int32_t status = 0;
    int percent = 0;
};
TaskState task_state(std::string_view raw, std::string_view status);

}  // namespace calyvex::calendar_engine::writers::mapi
