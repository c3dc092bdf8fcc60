/*
 * Builds the time zone blobs written beside a timed appointment. For a zone and year it samples
 * the UTC offset a week at a time, bisects each change to the second, and turns the first change
 * into daylight time and the first change out of it into a bias and two nth-weekday change days.
 * That rule is then written both as the fixed zone struct and as a versioned definition holding
 * one rule. ZoneRules caches rules per zone and year, and key names per TZID, under one mutex.
 * appointment_zone ties these together from the item's own DTSTART and DTEND or DUE TZIDs.
 */
#include "calendar-engine/writers/mapi/time_zone_definition.h"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <vector>

#include "calendar-engine/reader/raw_properties.h"
#include "calendar-engine/reader/time_zones.h"
#include "calendar-engine/reader/windows_zones.h"
#include "calendar-engine/writers/mapi/property_types.h"
#include "platform/byte_order.h"

namespace calyvex::calendar_engine::writers::mapi {
namespace {

// Flags ORed into the definition's rule flags: the effective flag is always set, and recur-current
// is set only for the recurrence copy.
constexpr std::uint16_t TZRULE_FLAG_RECUR_CURRENT = 0x0001;
constexpr std::uint16_t TZRULE_FLAG_EFFECTIVE = 0x0002;

// Eight 16-bit words; the year, second and millisecond words stay zero, and the day word holds
// change_day's nth-weekday count (5 for the last) rather than a date.
void put_system_time(std::string& out, const ChangeDay& day) {
    for (std::uint16_t field : {std::uint16_t{0}, day.month, day.day_of_week, day.day, day.hour, day.minute,
                                std::uint16_t{0}, std::uint16_t{0}}) {
        platform::put_u16(out, field);
    }
}

struct Offset {
    int seconds = 0;
    bool daylight = false;
};

Offset offset_at(icaltimezone* zone, std::int64_t unix_seconds) {
    icaltimetype utc = icaltime_from_timet_with_zone(static_cast<time_t>(unix_seconds), 0, nullptr);
    int daylight = 0;
    // libical reports the daylight flag as an int; any nonzero value counts as daylight time.
    const int seconds = icaltimezone_get_utc_offset_of_utc_time(zone, &utc, &daylight);
    return {seconds, daylight != 0};
}

// One change of the offset: the last second of the old one, and the offsets on either side.
struct Change {
    std::int64_t at = 0;  // the first second of the new offset, UTC
    Offset before;
    Offset after;
};

// The changes of the year, found a week at a time (no zone changes twice in a week) and then to the second.
std::vector<Change> changes_in_year(icaltimezone* zone, int year) {
    const auto new_year = [](int y) {
        icaltimetype first = icaltime_null_time();
        first.year = y;
        first.month = 1;
        first.day = 1;
        return static_cast<std::int64_t>(icaltime_as_timet_with_zone(first, icaltimezone_get_utc_timezone()));
    };
    const std::int64_t start = new_year(year);
    const std::int64_t finish = new_year(year + 1);
    std::vector<Change> out;
    Offset previous = offset_at(zone, start);
    // A week whose end offset matches `previous` is skipped, so a change and its undoing inside
    // one week would go unseen.
    for (std::int64_t from = start; from < finish; from += 7 * 86400) {
        const std::int64_t to = std::min(from + 7 * 86400, finish);
        const Offset next = offset_at(zone, to);
        if (next.seconds == previous.seconds && next.daylight == previous.daylight) {
            continue;
        }
        // Bisection keeps `low` on the old offset and `high` on the new one, and stops when they
        // are one second apart, so `high` is the first second of the new offset.
        std::int64_t low = from;  // still the previous offset
        std::int64_t high = to;   // already the next one
        while (high - low > 1) {
            const std::int64_t middle = low + (high - low) / 2;
            const Offset there = offset_at(zone, middle);
            (there.seconds == previous.seconds && there.daylight == previous.daylight ? low : high) = middle;
        }
        out.push_back({high, previous, next});
        previous = next;
    }
    return out;
}

// The day of a change in the local time before it, as the nth weekday of its month.
ChangeDay change_day(const Change& change) {
    // The change's UTC second shifted by the old offset, e.g. 01:00 UTC in a zone at +3600 gives
    // 02:00 local.
    icaltimetype local =
        icaltime_from_timet_with_zone(static_cast<time_t>(change.at + change.before.seconds), 0, nullptr);
    ChangeDay day;
    day.month = static_cast<std::uint16_t>(local.month);
    // libical counts Sunday as 1, so Sunday becomes 0 here.
    day.day_of_week = static_cast<std::uint16_t>(icaltime_day_of_week(local) - 1);
    // A day with fewer than seven days left in its month is the last such weekday, written as 5;
    // otherwise (day-1)/7+1, so 10 March gives 2 and 31 March gives 5.
    day.day = static_cast<std::uint16_t>(
        local.day + 7 > icaltime_days_in_month(local.month, local.year) ? 5 : (local.day - 1) / 7 + 1);
    day.hour = static_cast<std::uint16_t>(local.hour);
    day.minute = static_cast<std::uint16_t>(local.minute);
    return day;
}

}  // namespace

ZoneRule zone_rule_in_year(icaltimezone* zone, int year) {
    const std::vector<Change> changes = changes_in_year(zone, year);
    const Change* to_daylight = nullptr;
    const Change* to_standard = nullptr;
    for (const Change& change : changes) {
        // Only the first change into daylight time and the first change out of it are kept; any
        // later changes that year are ignored.
        if (change.after.daylight && !change.before.daylight && to_daylight == nullptr) {
            to_daylight = &change;
        } else if (!change.after.daylight && change.before.daylight && to_standard == nullptr) {
            to_standard = &change;
        }
    }
    ZoneRule rule;
    if (to_daylight == nullptr || to_standard == nullptr) {
        // No saving time this year: the offset the year ends in holds.
        icaltimetype last = icaltime_null_time();
        last.year = year;
        last.month = 12;
        last.day = 31;
        rule.bias = -offset_at(zone, icaltime_as_timet_with_zone(last, icaltimezone_get_utc_timezone())).seconds / 60;
        return rule;
    }
    // Bias is minus the standard offset in minutes: +3600 seconds gives -60. A one-hour saving
    // likewise gives a daylight bias of -60.
    rule.bias = -to_daylight->before.seconds / 60;
    rule.daylight_bias = -(to_daylight->after.seconds - to_daylight->before.seconds) / 60;
    rule.daylight_date = change_day(*to_daylight);
    // Taken from the local time before the change, which is daylight time, e.g. 03:00 for a change
    // at 01:00 UTC in a zone at +3600 standard.
    rule.standard_date = change_day(*to_standard);
    return rule;
}

ZoneRule ZoneRules::in_year(icaltimezone* zone, int year) {
    const std::pair key(zone, year);
    {
        std::lock_guard lock(mutex_);
        if (auto known = rules_.find(key); known != rules_.end()) {
            return known->second;
        }
    }
    // Worked out without the lock, so that other zones' items go on meanwhile; two threads that both miss work out the
    // same rule.
    const ZoneRule rule = zone_rule_in_year(zone, year);
    std::lock_guard lock(mutex_);
    // try_emplace keeps whichever rule was stored first, and every caller returns that stored
    // copy.
    return rules_.try_emplace(key, rule).first->second;
}

// The same check, compute without the lock, then store pattern as in_year, keyed by TZID.
std::string ZoneRules::key_name(std::string_view tzid) {
    {
        std::lock_guard lock(mutex_);
        if (auto known = key_names_.find(tzid); known != key_names_.end()) {
            return known->second;
        }
    }
    std::string name = zone_key_name(tzid);
    std::lock_guard lock(mutex_);
    return key_names_.try_emplace(std::string(tzid), std::move(name)).first->second;
}

std::string time_zone_struct(const ZoneRule& rule) {
    // The standard bias is always zero; each date is preceded by a zero 16-bit word, giving 12 +
    // 2×(2+16) = 48 bytes.
    std::string out = int32_value(rule.bias) + int32_value(0) + int32_value(rule.daylight_bias);
    platform::put_u16(out, 0);
    put_system_time(out, rule.standard_date);
    platform::put_u16(out, 0);
    put_system_time(out, rule.daylight_date);
    return out;
}

std::string time_zone_definition(std::string_view key_name, const ZoneRule& rule, int year, bool for_recurrence) {
    const std::string key = string_value(key_name);
    std::string header;
    platform::put_u16(header, 0x0002);  // reserved
    // The key's length is written as half its byte size.
    platform::put_u16(header, static_cast<std::uint16_t>(key.size() / 2));
    header += key;
    platform::put_u16(header, 1);  // one rule

    std::string out;
    out += static_cast<char>(0x02);  // major version
    out += static_cast<char>(0x01);  // minor version
    // The header's size is known only once it is built, so it is assembled apart and then prefixed
    // with its length.
    platform::put_u16(out, static_cast<std::uint16_t>(header.size()));
    out += header;
    out += static_cast<char>(0x02);
    out += static_cast<char>(0x01);
    platform::put_u16(out, 0x003E);  // reserved
    // Unlike the zone struct, the rule carries the year once, then 14 zero bytes, the three biases
    // and the two dates with no year words before them.
    platform::put_u16(
        out, static_cast<std::uint16_t>(TZRULE_FLAG_EFFECTIVE | (for_recurrence ? TZRULE_FLAG_RECUR_CURRENT : 0)));
    platform::put_u16(out, static_cast<std::uint16_t>(year));
    out += std::string(14, '\0');
    out += int32_value(rule.bias) + int32_value(0) + int32_value(rule.daylight_bias);
    put_system_time(out, rule.standard_date);
    put_system_time(out, rule.daylight_date);
    return out;
}

// Tried in order: a name the Windows table already knows, a key taken from a Windows display name,
// then ICU's mapping from an IANA name; failing all three, the name itself.
std::string zone_key_name(std::string_view tzid) {
    const std::string name = zone_name(tzid);
    if (!iana_zone_for_windows_id(name).empty()) {
        return name;
    }
    if (const auto display = read_windows_display_name(name); display && !display->windows_id.empty()) {
        return display->windows_id;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString windows;
    icu::TimeZone::getWindowsID(icu::UnicodeString::fromUTF8(name), windows, status);
    if (U_FAILURE(status) || windows.isEmpty()) {
        return name;
    }
    std::string out;
    windows.toUTF8String(out);
    return out;
}

std::optional<AppointmentZone> appointment_zone(const ItemToWrite& item, const ItemText& text,
                                                const WriteSettings& settings) {
    const CalendarItem& source = item.item;
    // Nothing for an item without a zone lookup, for an all-day item, for a start too short to
    // hold a year, or for a UTC start.
    if (!settings.zone || source.all_day || source.start.size() < 4 || source.start.ends_with("Z")) {
        return std::nullopt;
    }
    std::string start_tzid;
    std::string end_tzid;
    // Only the first DTSTART and the first DTEND or DUE of the item's own properties supply TZIDs.
    for (const RawProperty& property : text.own) {
        if (property.name == "DTSTART" && start_tzid.empty()) {
            start_tzid = zone_name(parameter_value(property.params, "TZID"));
        } else if ((property.name == "DTEND" || property.name == "DUE") && end_tzid.empty()) {
            end_tzid = zone_name(parameter_value(property.params, "TZID"));
        }
    }
    icaltimezone* zone = start_tzid.empty() ? nullptr : settings.zone(start_tzid, source.calendar_index);
    if (zone == nullptr) {
        return std::nullopt;
    }
    // The rule is the one for the start's year, taken from the first four characters of the start;
    // the end zone's rule uses the same year.
    const int year = std::stoi(source.start.substr(0, 4));
    const auto rule_in_year = [&settings, year](icaltimezone* of) {
        return settings.zone_rules ? settings.zone_rules->in_year(of, year) : zone_rule_in_year(of, year);
    };
    const auto key_name = [&settings](std::string_view tzid) {
        return settings.zone_rules ? settings.zone_rules->key_name(tzid) : zone_key_name(tzid);
    };
    const ZoneRule rule = rule_in_year(zone);
    const std::string key = key_name(start_tzid);
    AppointmentZone out{.description = start_tzid,
                        .zone_struct = time_zone_struct(rule),
                        .start_display = time_zone_definition(key, rule, year, false),
                        .end_display = {},
                        .recurrence = time_zone_definition(key, rule, year, true)};
    icaltimezone* end_zone = end_tzid.empty() ? nullptr : settings.zone(end_tzid, source.calendar_index);
    // When the end has no zone of its own, or the same zone as the start, it reuses the start's
    // definition.
    out.end_display = end_zone == nullptr || end_zone == zone
                          ? out.start_display
                          : time_zone_definition(key_name(end_tzid), rule_in_year(end_zone), year, false);
    return out;
}

}  // namespace calyvex::calendar_engine::writers::mapi
