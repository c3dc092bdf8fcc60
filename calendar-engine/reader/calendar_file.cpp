/*
 * Reads a calendar file through split_file in three ways. scan_calendar counts VCALENDAR blocks
 * and items, takes the display name, keeps the VTIMEZONE texts when asked, and records the file's
 * identity and digest. read_items parses every item against the zones the scan kept. find_item
 * walks to one item by id, keeping only the key lines of the items before it. Each later pass
 * builds its own TimeZones from the scan's FileSummary and its own ItemIdAssigner, which sees the
 * items in file order.
 */
#include "calendar-engine/reader/calendar_file.h"

#include "calendar-engine/reader/component_text.h"
#include "calendar-engine/reader/item_reader.h"
#include "calendar-engine/reader/splitter.h"
#include "calendar-engine/reader/time_zones.h"
#include "calendar-engine/text.h"
#include "platform/folders.h"

namespace calyvex::calendar_engine {
namespace {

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
        // The first X-WR-CALNAME in any VCALENDAR names the file, and later ones are ignored.
        // display_name is unescaped for showing; calendar_name keeps the escaped value.
        if (!named && name == "X-WR-CALNAME") {
            summary.display_name = clean_text(unescape_text(value));
            summary.calendar_name = clean_text(value);
            named = true;
        }
    };
    // Only VTIMEZONE text is kept, and only when asked; items are counted from their block alone.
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
    events.identity = &summary.identity;
    // The digest and identity are filled in during the same read.
    ContentDigest digest;
    events.digest = &digest;
    auto done = split_file(path, events);
    if (!done) {
        return std::unexpected(done.error());
    }
    summary.digest = digest.value();
    // Without a calendar name, the display name falls back to the checkpoint stem of the path.
    if (!named) {
        summary.display_name = clean_text(platform::checkpoint_stem(path));
    }
    return summary;
}

namespace {

void add_time_zones(const FileSummary& summary, TimeZones& zones) {
    // libical errors are made non-fatal before any zone text is parsed.
    icalerror_set_errors_are_fatal(0);
    for (const auto& [calendar, raw] : summary.time_zones) {
        zones.add(calendar, raw);
    }
}

}  // namespace

std::expected<void, std::string> read_items(const std::string& path, const FileSummary& summary, const EngineLog& log,
                                            const std::function<bool(CalendarItem&& item)>& on_item) {
    TimeZones zones(log);
    add_time_zones(summary, zones);
    // One assigner for the whole pass, so each item's id takes the items before it into account.
    ItemIdAssigner ids;
    SplitterEvents events;
    events.on_calendar = ignore_calendar;
    events.on_calendar_property = ignore_property;
    events.keep_raw = is_item_component;
    events.on_component = [&](ComponentBlock&& block) {
        if (!is_item_component(block.name)) {
            return true;
        }
        // on_item returning false stops the split.
        return on_item(read_item(block, zones, ids));
    };
    // The scan already reported stray text.
    events.on_stray_text = [] {};
    return split_file(path, events);
}

std::expected<std::optional<CalendarItem>, std::string> find_item(const std::string& path, const FileSummary& summary,
                                                                  const EngineLog& log, const std::string& id,
                                                                  const ItemReadNeeds& needs) {
    TimeZones zones(log);
    add_time_zones(summary, zones);
    // Ids count earlier items with the same key, so every item before the match still takes its id in order. The
    // pass keeps only the lines that name an item; an item they cannot name, and the match, are read whole.
    ItemIdAssigner ids;
    // Reads an item's full text back from the file only when it is needed.
    ComponentTexts texts(path);
    std::optional<CalendarItem> found;
    std::string failure;
    SplitterEvents events;
    events.on_calendar = ignore_calendar;
    events.on_calendar_property = ignore_property;
    events.keep_raw = [](const std::string&) { return false; };
    events.keep_key_lines = is_item_component;
    events.on_component = [&](ComponentBlock&& block) {
        if (!is_item_component(block.name)) {
            return true;
        }
        std::optional<std::string> item_id = read_item_id_from_key_lines(block, ids);
        // A key-line id that differs is no match, and that block's text is never fetched.
        if (item_id && *item_id != id) {
            return true;
        }
        auto whole = texts.whole(block);
        if (!whole) {
            // on_component can only say go on or stop, so the read error is kept here and reported
            // after the split.
            failure = whole.error();
            return false;
        }
        if (!item_id && read_item_id(*whole, ids) != id) {
            return true;
        }
        // The match is parsed with the sought id given, and the walk stops at the first match.
        found = read_item_with_id(*whole, zones, {id, std::nullopt}, needs);
        return false;
    };
    events.on_stray_text = [] {};
    auto done = split_file(path, events);
    // A split error takes precedence over a read error.
    if (!done) {
        return std::unexpected(done.error());
    }
    if (!failure.empty()) {
        return std::unexpected(failure);
    }
    return found;
}

}  // namespace calyvex::calendar_engine
