#include "calendar-engine/writers/mapi/item_details.h"

#include <libical/ical.h>

#include <charconv>
#include <string>

#include "calendar-engine/raw_properties.h"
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
        roles.push_back({.optional = role == "OPT-PARTICIPANT" || role == "NON-PARTICIPANT",
                         .resource = type == "RESOURCE" || type == "ROOM"});
    });
    return roles;
}

std::optional<std::int32_t> reminder_minutes_before_start(std::string_view raw) {
    // Alarms are sub-components, which the own-property scan skips, so their lines are read from the unfolded text.
    const std::string text = unfolded_text(raw);
    bool in_alarm = false;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string_view line(text.data() + at, end - at);
        at = end + 1;
        if (equals_ignoring_case(line, "BEGIN:VALARM")) {
            in_alarm = true;
        } else if (equals_ignoring_case(line, "END:VALARM")) {
            in_alarm = false;
        } else if (in_alarm && line.size() > 7 && equals_ignoring_case(line.substr(0, 7), "TRIGGER")) {
            const std::size_t colon = line.find(':');
            if (colon == std::string_view::npos) {
                continue;
            }
            const std::string params(line.substr(7, colon - 7));
            if (!parameter_value(params, "VALUE").empty() ||
                equals_ignoring_case(parameter_value(params, "RELATED"), "END")) {
                continue;  // absolute or end-relative: not a lead time before the start
            }
            const std::string value(line.substr(colon + 1));
            icaldurationtype duration = icaldurationtype_from_string(value.c_str());
            if (icaldurationtype_is_bad_duration(duration)) {
                continue;
            }
            const int seconds = icaldurationtype_as_int(duration);
            return static_cast<std::int32_t>(seconds <= 0 ? -seconds / 60 : 0);
        }
    }
    return std::nullopt;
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
