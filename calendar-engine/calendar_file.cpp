/*
 * Reads a calendar file in two passes of the splitter. scan_calendar counts VCALENDAR blocks and
 * items, takes the display name from the first X-WR-CALNAME, and on request keeps each raw
 * VTIMEZONE with its calendar index. read_items loads those zones into a TimeZones set, has the
 * splitter keep the raw text of item components, and parses each one into a CalendarItem for the
 * caller. read_items resolves only the zones the scan kept, so a summary built without
 * keep_time_zones gives it none.
 */
#include "calendar-engine/calendar_file.h"

#include "calendar-engine/item_reader.h"
#include "calendar-engine/splitter.h"
#include "calendar-engine/text.h"
#include "calendar-engine/time_zones.h"
#include "platform/folders.h"

namespace calyvex::calendar_engine {
namespace {

// No-op handlers for the second pass, which needs neither the calendars nor their properties.
void ignore_calendar(int) {}
void ignore_property(int, const std::string&, const std::string&) {}

}  // namespace

std::expected<FileSummary, std::string> scan_calendar(const std::string& path, bool keep_time_zones,
                                                      const EngineLog& log) {
    FileSummary summary;
    bool named = false;
    SplitterEvents events;
    events.on_calendar = [&](int) { ++summary.calendar_count; };
    events.on_calendar_property = [&](int, const std::string& name, const std::string& value) {
        // Only the first X-WR-CALNAME counts. display_name is unescaped and then cleaned, while
        // calendar_name is cleaned with its escapes kept.
        if (!named && name == "X-WR-CALNAME") {
            summary.display_name = clean_text(unescape_text(value));
            summary.calendar_name = clean_text(value);
            named = true;
        }
    };
    // The raw text of time zones is kept only when zones are wanted, so items are counted without
    // their content.
    events.keep_raw = [&](const std::string& name) { return keep_time_zones && name == "VTIMEZONE"; };
    events.on_component = [&](ComponentBlock&& block) {
        if (is_item_component(block.name)) {
            ++summary.item_count;
        } else if (keep_time_zones && block.name == "VTIMEZONE" && !block.oversize) {
            summary.time_zones.emplace_back(block.calendar_index, std::move(block.raw));
        }
        return true;
    };
    events.on_stray_text = [&] { log.warn("Ignored text outside every VCALENDAR"); };
    auto done = split_file(path, events);
    if (!done) {
        return std::unexpected(done.error());
    }
    if (!named) {
        // With no calendar name, the display name falls back to platform::checkpoint_stem of the
        // path.
        summary.display_name = clean_text(platform::checkpoint_stem(path));
    }
    return summary;
}

std::expected<void, std::string> read_items(const std::string& path, const FileSummary& summary, const EngineLog& log,
                                            const std::function<bool(CalendarItem&& item)>& on_item) {
    // Makes libical errors non-fatal before any item is parsed.
    icalerror_set_errors_are_fatal(0);
    TimeZones zones(log);
    for (const auto& [calendar, raw] : summary.time_zones) {
        zones.add(calendar, raw);
    }
    // One assigner serves every item of the pass, in file order.
    ItemIdAssigner ids;
    SplitterEvents events;
    events.on_calendar = ignore_calendar;
    events.on_calendar_property = ignore_property;
    events.keep_raw = is_item_component;
    events.on_component = [&](ComponentBlock&& block) {
        if (!is_item_component(block.name)) {
            return true;
        }
        // The caller's false return stops the split early.
        return on_item(read_item(block, zones, ids));
    };
    // The scan already reported stray text.
    events.on_stray_text = [] {};
    return split_file(path, events);
}

}  // namespace calyvex::calendar_engine
