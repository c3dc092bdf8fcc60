/*
 * Reads an item's component text in one pass over its unfolded lines, keeping its own properties
 * in order and the first alarm the reminder fields can hold. The remaining functions turn those
 * own properties into what the message formats write: attendee roles and answers, importance,
 * categories, completion time, busy status and task state. ReminderScan carries its state from
 * line to line, so read_item_text must feed it every line in order. The other functions only read
 * the ItemText it returns.
 */
#include "calendar-engine/writers/mapi/item_details.h"

#include <libical/ical.h>

#include <algorithm>
#include <charconv>
#include <string>

#include "calendar-engine/reader/raw_properties.h"
#include "calendar-engine/text.h"

namespace calyvex::calendar_engine::writers::mapi {
namespace {

// The value of the first own property of that name; empty when there is none.
std::string_view own_value(const ItemText& text, std::string_view name) {
    for (const RawProperty& property : text.own) {
        if (property.name == name) {
            return property.value;
        }
    }
    // An empty value and a missing property look the same to every caller, so an empty PRIORITY
    // counts as undefined.
    return {};
}

}  // namespace

std::vector<AttendeeRole> attendee_roles(const ItemText& text) {
    std::vector<AttendeeRole> roles;
    for (const RawProperty& property : text.own) {
        // An ATTENDEE with an empty value gives no entry, so the roles count only attendees that
        // name someone.
        if (property.name != "ATTENDEE" || property.value.empty()) {
            continue;
        }
        const std::string role = parameter_value(property.params, "ROLE");
        const std::string type = parameter_value(property.params, "CUTYPE");
        const std::string answer = parameter_value(property.params, "PARTSTAT");
        // Parameter values are matched ignoring case, so PARTSTAT=accepted gives 3. NEEDS-ACTION,
        // DELEGATED or no PARTSTAT at all gives 0.
        const std::int32_t track = equals_ignoring_case(answer, "TENTATIVE")  ? 2
                                   : equals_ignoring_case(answer, "ACCEPTED") ? 3
                                   : equals_ignoring_case(answer, "DECLINED") ? 4
                                                                              : 0;
        roles.push_back(
            {.optional = equals_ignoring_case(role, "OPT-PARTICIPANT") || equals_ignoring_case(role, "NON-PARTICIPANT"),
             .resource = equals_ignoring_case(type, "RESOURCE") || equals_ignoring_case(type, "ROOM"),
             .track_status = track});
    }
    return roles;
}

namespace {

// What one VALARM says, as far as the reminder fields care.
struct AlarmLines {
    std::string action;
    std::string trigger_params;
    std::string trigger_value;
    bool has_trigger = false;
};

std::optional<Reminder> reminder_of(const AlarmLines& alarm) {
    // A missing ACTION is an empty string, which is not NONE, so an alarm with a trigger but no
    // action still counts.
    if (!alarm.has_trigger || equals_ignoring_case(alarm.action, "NONE")) {
        return std::nullopt;
    }
    if (equals_ignoring_case(parameter_value(alarm.trigger_params, "VALUE"), "DATE-TIME")) {
        icaltimetype moment = icaltime_from_string(alarm.trigger_value.c_str());
        // A trigger that cannot be read, or a date without a time, holds no instant.
        if (icaltime_is_null_time(moment) || moment.is_date) {
            return std::nullopt;
        }
        // An absolute trigger is UTC; one written without its Z is read so too, as the nearest meaning.
        return Reminder{
            .minutes_before_start = 0,
            .at = static_cast<std::int64_t>(icaltime_as_timet_with_zone(moment, icaltimezone_get_utc_timezone()))};
    }
    if (equals_ignoring_case(parameter_value(alarm.trigger_params, "RELATED"), "END")) {
        return std::nullopt;  // the fields count back from the start only
    }
    icaldurationtype duration = icaldurationtype_from_string(alarm.trigger_value.c_str());
    if (icaldurationtype_is_bad_duration(duration)) {
        return std::nullopt;
    }
    // The seconds are negative before the start: -PT45M gives -2700, so 45 minutes before. The
    // division drops any remainder, so -PT90S gives 1. A zero trigger passes with 0 minutes.
    const int seconds = icaldurationtype_as_int(duration);
    if (seconds > 0) {
        return std::nullopt;  // after the start: no lead time the fields could hold
    }
    return Reminder{.minutes_before_start = static_cast<std::int32_t>(-seconds / 60), .at = std::nullopt};
}

// Follows the unfolded lines of a component for its first reminder. Alarms are sub-components, which the
// own-property filter passes over, so their lines are read here from the same reading.
class ReminderScan {
  public:
    void line(std::string_view line) {
        // Once a reminder is found, every later line is ignored, later alarms included.
        if (found_) {
            return;
        }
        if (equals_ignoring_case(line, "BEGIN:VALARM")) {
            // Starting an alarm clears anything read from an earlier one that never closed.
            alarm_.emplace();
            return;
        }
        if (!alarm_) {
            return;
        }
        // Only a closed alarm is judged, so one whose END never comes gives no reminder. An alarm
        // that gives none leaves found_ empty, and the next alarm is tried.
        if (equals_ignoring_case(line, "END:VALARM")) {
            found_ = reminder_of(*alarm_);
            alarm_.reset();
            return;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            return;
        }
        const std::string_view head = line.substr(0, colon);
        // The property name ends at the first ';' before the colon; the rest of the head, starting
        // at that ';', holds the parameters.
        const std::string_view name = head.substr(0, head.find(';'));
        if (equals_ignoring_case(name, "ACTION")) {
            // A later ACTION in the same alarm replaces an earlier one, while only the first
            // TRIGGER is kept.
            alarm_->action = std::string(line.substr(colon + 1));
        } else if (equals_ignoring_case(name, "TRIGGER") && !alarm_->has_trigger) {
            alarm_->has_trigger = true;
            alarm_->trigger_params = std::string(head.substr(name.size()));
            alarm_->trigger_value = std::string(line.substr(colon + 1));
        }
    }
    std::optional<Reminder> found() const { return found_; }

  private:
    std::optional<AlarmLines> alarm_;
    std::optional<Reminder> found_;
};

}  // namespace

ItemText read_item_text(std::string_view raw) {
    ItemText text;
    OwnPropertyFilter filter;
    ReminderScan reminder;
    // Lines arrive unfolded, so a TRIGGER folded across several lines reaches the scan whole.
    for_each_unfolded_line(raw, [&](const std::string& line) {
        reminder.line(line);
        if (std::optional<RawProperty> property = filter.own(line)) {
            text.own.push_back(std::move(*property));
        }
    });
    text.reminder = reminder.found();
    return text;
}

std::int32_t importance_of(const ItemText& text) {
    const std::string_view value = own_value(text, "PRIORITY");
    int priority = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), priority);
    // The whole value must be a number from 1 to 9. An empty value, "0", "10", "+5" or " 5" all
    // give normal.
    if (error != std::errc() || end != value.data() + value.size() || priority < 1 || priority > 9) {
        return 1;
    }
    return priority <= 4 ? 2 : priority == 5 ? 1 : 0;
}

std::vector<std::string> category_values(const ItemText& text) {
    std::vector<std::string> found;
    for (const RawProperty& property : text.own) {
        if (property.name != "CATEGORIES") {
            continue;
        }
        // A list of TEXT values: a comma that no backslash escapes ends one.
        std::string current;
        auto finish = [&] {
            std::string value = clean_text(unescape_text(current));
            // Values that come out empty are dropped, and a value already found on any CATEGORIES
            // line is not added again.
            if (!value.empty() && std::find(found.begin(), found.end(), value) == found.end()) {
                found.push_back(std::move(value));
            }
            current.clear();
        };
        for (std::size_t i = 0; i < property.value.size(); ++i) {
            const char c = property.value[i];
            // An escaped pair is kept whole for unescape_text, so a\,b stays one value. A
            // backslash at the very end is kept as a plain character.
            if (c == '\\' && i + 1 < property.value.size()) {
                current += c;
                current += property.value[++i];
            } else if (c == ',') {
                finish();
            } else {
                current += c;
            }
        }
        finish();
    }
    return found;
}

std::optional<std::int64_t> completed_at(const ItemText& text) {
    const std::string value(own_value(text, "COMPLETED"));
    if (value.empty()) {
        return std::nullopt;
    }
    icaltimetype moment = icaltime_from_string(value.c_str());
    // Any readable time is read as UTC, including a date or a time written without Z.
    if (icaltime_is_null_time(moment)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(icaltime_as_timet_with_zone(moment, icaltimezone_get_utc_timezone()));
}

std::int32_t busy_status(const ItemText& text, std::string_view status) {
    // TRANSP:TRANSPARENT wins over any status, so a tentative but transparent event is free.
    if (equals_ignoring_case(own_value(text, "TRANSP"), "TRANSPARENT")) {
        return 0;
    }
    return equals_ignoring_case(status, "TENTATIVE") ? 1 : 2;
}

TaskState task_state(const ItemText& text, std::string_view status) {
    TaskState state;
    const std::string_view percent = own_value(text, "PERCENT-COMPLETE");
    int value = 0;
    auto [end, error] = std::from_chars(percent.data(), percent.data() + percent.size(), value);
    // A percent that is not a whole number from 0 to 100 is ignored, and the percent stays 0.
    if (error == std::errc() && end == percent.data() + percent.size() && value >= 0 && value <= 100) {
        state.percent = value;
    }
    if (equals_ignoring_case(status, "COMPLETED")) {
        state.status = 2;
        state.percent = 100;
    } else if (equals_ignoring_case(status, "IN-PROCESS") || state.percent > 0) {
        state.status = 1;
    } else if (equals_ignoring_case(status, "CANCELLED")) {
        state.status = 4;
    }
    return state;
}

}  // namespace calyvex::calendar_engine::writers::mapi
