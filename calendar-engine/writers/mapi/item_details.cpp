#include "calendar-engine/writers/mapi/item_details.h"

#include <libical/ical.h>

#include <algorithm>
#include <charconv>
#include <string>

#include "calendar-engine/reader/raw_properties.h"
#include "calendar-engine/text.h"

namespace calyvex::calendar_engine::writers::mapi {
namespace {

std::string own_value(std::string_view raw, std::string_view name) {
    std::string found;
    bool seen = false;
    for_each_own_property(raw, [&](const RawProperty& property) {
        if (!seen && property.name == name) {
            found = property.value;
            seen = true;
        }
    });
    return found;
}

}  // namespace

std::vector<AttendeeRole> attendee_roles(std::string_view raw) {
    std::vector<AttendeeRole> roles;
    for_each_own_property(raw, [&](const RawProperty& property) {
        if (property.name != "ATTENDEE" || property.value.empty()) {
            return;
        }
        const std::string role = ascii_upper(parameter_value(property.params, "ROLE"));
        const std::string type = ascii_upper(parameter_value(property.params, "CUTYPE"));
        const std::string answer = ascii_upper(parameter_value(property.params, "PARTSTAT"));
        const std::int32_t track = answer == "TENTATIVE" ? 2 : answer == "ACCEPTED" ? 3 : answer == "DECLINED" ? 4 : 0;
        roles.push_back({.optional = role == "OPT-PARTICIPANT" || role == "NON-PARTICIPANT",
                         .resource = type == "RESOURCE" || type == "ROOM",
                         .track_status = track});
    });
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
    if (!alarm.has_trigger || equals_ignoring_case(alarm.action, "NONE")) {
        return std::nullopt;
    }
    if (equals_ignoring_case(parameter_value(alarm.trigger_params, "VALUE"), "DATE-TIME")) {
        icaltimetype moment = icaltime_from_string(alarm.trigger_value.c_str());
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
    const int seconds = icaldurationtype_as_int(duration);
    if (seconds > 0) {
        return std::nullopt;  // after the start: no lead time the fields could hold
    }
    return Reminder{.minutes_before_start = static_cast<std::int32_t>(-seconds / 60), .at = std::nullopt};
}

}  // namespace

std::optional<Reminder> first_reminder(std::string_view raw) {
    // Alarms are sub-components, which the own-property scan skips, so their lines are read from the unfolded text.
    const std::string text = unfolded_text(raw);
    std::optional<AlarmLines> alarm;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string_view line(text.data() + at, end - at);
        at = end + 1;
        if (equals_ignoring_case(line, "BEGIN:VALARM")) {
            alarm.emplace();
            continue;
        }
        if (!alarm) {
            continue;
        }
        if (equals_ignoring_case(line, "END:VALARM")) {
            if (auto reminder = reminder_of(*alarm)) {
                return reminder;
            }
            alarm.reset();
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string_view head = line.substr(0, colon);
        const std::string_view name = head.substr(0, head.find(';'));
        if (equals_ignoring_case(name, "ACTION")) {
            alarm->action = std::string(line.substr(colon + 1));
        } else if (equals_ignoring_case(name, "TRIGGER") && !alarm->has_trigger) {
            alarm->has_trigger = true;
            alarm->trigger_params = std::string(head.substr(name.size()));
            alarm->trigger_value = std::string(line.substr(colon + 1));
        }
    }
    return std::nullopt;
}

std::int32_t importance_of(std::string_view raw) {
    const std::string text = own_value(raw, "PRIORITY");
    int priority = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), priority);
    if (error != std::errc() || end != text.data() + text.size() || priority < 1 || priority > 9) {
        return 1;
    }
    return priority <= 4 ? 2 : priority == 5 ? 1 : 0;
}

std::vector<std::string> category_values(std::string_view raw) {
    std::vector<std::string> found;
    for_each_own_property(raw, [&](const RawProperty& property) {
        if (property.name != "CATEGORIES") {
            return;
        }
        // A list of TEXT values: a comma that no backslash escapes ends one.
        std::string current;
        auto finish = [&] {
            std::string value = clean_text(unescape_text(current));
            if (!value.empty() && std::find(found.begin(), found.end(), value) == found.end()) {
                found.push_back(std::move(value));
            }
            current.clear();
        };
        for (std::size_t i = 0; i < property.value.size(); ++i) {
            const char c = property.value[i];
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
    });
    return found;
}

std::optional<std::int64_t> completed_at(std::string_view raw) {
    const std::string text = own_value(raw, "COMPLETED");
    if (text.empty()) {
        return std::nullopt;
    }
    icaltimetype moment = icaltime_from_string(text.c_str());
    if (icaltime_is_null_time(moment)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(icaltime_as_timet_with_zone(moment, icaltimezone_get_utc_timezone()));
}

std::int32_t busy_status(std::string_view raw, std::string_view status) {
    if (equals_ignoring_case(own_value(raw, "TRANSP"), "TRANSPARENT")) {
        return 0;
    }
    return equals_ignoring_case(status, "TENTATIVE") ? 1 : 2;
}

TaskState task_state(std::string_view raw, std::string_view status) {
    TaskState state;
    const std::string percent = own_value(raw, "PERCENT-COMPLETE");
    int value = 0;
    auto [end, error] = std::from_chars(percent.data(), percent.data() + percent.size(), value);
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
