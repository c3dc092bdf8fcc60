/*
 * Chooses, file by file, which calendar items a convert run writes and which time zones they need.
 * add_file splits each file once. Without duplicate removal or a date filter the items are chosen
 * at once; otherwise each one becomes a Candidate carrying its duplicate key and occurrence
 * verdict. finish runs the duplicate pass and then the date filter over the candidates of all
 * files, gathers the kept ones into each file's selection and folds overrides into their series.
 * Recurring events and their overrides are noted during add_file and checked by a second split in
 * find_series_places, so fold only moves overrides that the series pattern can hold.
 */
#include "calendar-engine/pipeline/item_selection.h"

#include <libical/ical.h>

#include <algorithm>
#include <memory>

#include "calendar-engine/pipeline/item_problem.h"
#include "calendar-engine/reader/ical_parse.h"
#include "calendar-engine/reader/item_id.h"
#include "calendar-engine/reader/item_reader.h"
#include "calendar-engine/reader/raw_properties.h"
#include "calendar-engine/reader/splitter.h"
#include "calendar-engine/reader/time_zones.h"
#include "calendar-engine/text.h"
#include "calendar-engine/writers/ics_item.h"
#include "calendar-engine/writers/mapi/item_properties.h"
#include "calendar-engine/writers/text/record_time.h"
#include "platform/fnv1a.h"
#include "platform/utf8.h"

namespace calyvex::calendar_engine::pipeline {
namespace {

// The folder filter compares trimmed names without regard to letter case, in any script.
std::string folded_name(std::string_view name) {
    // Broken UTF-8 is made readable first, then the name is trimmed and case-folded, so " Work "
    // and "work" compare equal.
    return fold_case(platform::trim_unicode_whitespace(platform::utf8_lossy(name)));
}

bool is_dtstamp_line(std::string_view line) {
    // A ':' or ';' must follow the seven letters, so a property such as "DTSTAMPX" is not taken
    // for DTSTAMP.
    return line.size() > 7 && equals_ignoring_case(line.substr(0, 7), "DTSTAMP") && (line[7] == ':' || line[7] == ';');
}

// Items without a UID are duplicates only when their text, DTSTAMP lines aside, is the same.
std::string content_key(std::string_view raw) {
    // Hashing the unfolded text makes a different line folding give the same key; each hashed line
    // keeps its '\n', so line breaks still count.
    std::string unfolded = unfolded_text(raw);
    platform::Fnv1a64 hash;
    std::size_t length = 0;
    std::size_t start = 0;
    while (start < unfolded.size()) {
        std::size_t end = unfolded.find('\n', start);
        std::size_t next = end == std::string::npos ? unfolded.size() : end + 1;
        std::string_view line = std::string_view(unfolded).substr(start, next - start);
        if (!is_dtstamp_line(line)) {
            hash.add(line);
            length += line.size();
        }
        start = next;
    }
    // The byte count goes with the hash, so two texts must agree on both to be one key; the "C"
    // prefix keeps these keys apart from the "U" keys of items with a UID.
    return "C" + std::to_string(hash.value()) + ":" + std::to_string(length);
}

// A RECURRENCE-ID compares as the moment it names; DATE and floating values as written.
std::string recurrence_key(const std::string& record) {
    // "-" marks an item without RECURRENCE-ID, so a master never shares a key with one of its
    // overrides.
    if (record.empty()) {
        return "-";
    }
    if (writers::is_absolute_record_time(record)) {
        // Absolute times compare by moment, so one instant written in UTC or with a TZID matches;
        // a time that does not convert falls back to its text.
        if (auto moment = writers::record_time_to_unix(record)) {
            return "@" + std::to_string(*moment);
        }
    }
    return "=" + record;
}

icalcomponent* item_inside(icalcomponent* root, const std::string& name) {
    icalcomponent_kind kind = icalcomponent_string_to_kind(name.c_str());
    // The parsed text may be the item itself or a component wrapped around it, so both cases are
    // checked.
    if (icalcomponent_isa(root) == kind) {
        return root;
    }
    return icalcomponent_get_first_component(root, kind);
}

}  // namespace

void ItemSelector::note_series_facts(const ComponentBlock& block, const std::string& id,
                                     std::map<std::size_t, SeriesFacts>& facts, std::size_t position) {
    SeriesFacts seen;
    bool overrides = false;
    bool has_rule = false;
    bool has_range = false;
    for_each_own_property(block.raw, [&](const RawProperty& property) {
        // Only the first UID of the block counts.
        if (property.name == "UID" && seen.uid.empty()) {
            seen.uid = property.value;
        } else if (property.name == "RECURRENCE-ID") {
            overrides = true;
            // One that changes every later occurrence as well is more than one exception can say.
            has_range = has_range || !parameter_value(property.params, "RANGE").empty();
        } else if (property.name == "RRULE") {
            has_rule = true;
        }
    });
    // A block is noted only when it has a UID and is either a plain recurring event (RRULE, no
    // RECURRENCE-ID) or a simple override (RECURRENCE-ID without RANGE and without an RRULE of its
    // own); any other block stays an ordinary item.
    if (seen.uid.empty() || (!overrides && !has_rule) || (overrides && (has_rule || has_range))) {
        return;
    }
    seen.recurring = !overrides;
    if (overrides) {
        seen.override_ = FoldedOverride{block, id};
    }
    facts.emplace(position, std::move(seen));
}

// Each override goes to the first recurring event of its UID whose pattern has a place for it: a second walk reads
// those series and their overrides as the writer will. One the pattern cannot hold (its day has no occurrence, or
// the rule no pattern) stays an item of its own, as it would be without a series.
std::expected<void, std::string> ItemSelector::find_series_places(const std::string& path,
                                                                  std::optional<FileIdentity> identity,
                                                                  TimeZones& zones,
                                                                  std::map<std::size_t, SeriesFacts>& facts) {
    // The facts map is ordered by position, so try_emplace keeps the first recurring event of each
    // UID in file order.
    std::map<std::string, std::size_t> first_series;
    for (const auto& [position, seen] : facts) {
        if (seen.recurring) {
            first_series.try_emplace(seen.uid, position);
        }
    }
    std::map<std::size_t, std::vector<std::size_t>> wanted;
    for (auto& [position, seen] : facts) {
        if (!seen.override_) {
            continue;
        }
        if (auto series = first_series.find(seen.uid); series != first_series.end()) {
            seen.series = series->second;
            wanted[series->second].push_back(position);
        } else {
            // An override whose UID has no recurring event in the file stays an item of its own.
            seen.override_.reset();
        }
    }
    // With nothing to place, the second split of the file is skipped.
    if (wanted.empty()) {
        return {};
    }
    writers::WriteSettings settings;
    settings.zone = [&zones](const std::string& tzid, int calendar_index) {
        return zones.resolve(tzid, calendar_index);
    };
    const ItemReadNeeds reading{.fields = true, .preview = false};
    std::size_t index = 0;
    SplitterEvents events;
    events.identity = &identity;
    events.on_calendar = [](int) {};
    events.on_calendar_property = [](int, const std::string&, const std::string&) {};
    events.on_stray_text = [] {};
    // index counts item components in file order, as position did in add_file, so raw text is kept
    // only for the series being looked up.
    events.keep_raw = [&](const std::string& name) { return is_item_component(name) && wanted.contains(index); };
    events.on_component = [&](ComponentBlock&& block) {
        if (!is_item_component(block.name)) {
            return true;
        }
        auto found = wanted.find(index++);
        if (found == wanted.end()) {
            return true;
        }
        const CalendarItem series = read_item_with_id(block, zones, {facts[found->first].uid, std::nullopt}, reading);
        writers::ItemToWrite item{series, block.raw, 0, {}, {}, {}, nullptr};
        for (std::size_t position : found->second) {
            const FoldedOverride& folded = *facts[position].override_;
            item.overrides.push_back(
                {read_item_with_id(folded.block, zones, {folded.id, std::nullopt}, reading), folded.block.raw});
        }
        const bool readable = series.read_error.empty();
        // overrides_left_out gives indexes into item.overrides; index i matches found->second[i]
        // because both lists were filled in the same order.
        const std::vector<std::size_t> left_out = writers::mapi::overrides_left_out(item, settings);
        for (std::size_t i = 0; i < found->second.size(); ++i) {
            // An override is placed only when the series and the override both read without error
            // and the writer keeps it; otherwise override_ is cleared and it stays an item of its
            // own.
            const bool placed = readable && item.overrides[i].item.read_error.empty() &&
                                std::find(left_out.begin(), left_out.end(), i) == left_out.end();
            if (!placed) {
                facts[found->second[i]].override_.reset();
            }
        }
        return true;
    };
    return split_file(path, events);
}

void ItemSelector::fold(std::size_t file, FileSelection& selection) {
    const std::map<std::size_t, SeriesFacts>& facts = series_facts_[file];
    if (facts.empty()) {
        return;
    }
    // A chosen series takes the chosen overrides its pattern has a place for; any other override stays an item of
    // its own.
    std::set<std::size_t> series;
    // Chosen series are collected first, so an override listed before its series in
    // selection.items is still folded.
    for (const SelectedItem& chosen : selection.items) {
        auto found = facts.find(chosen.file_index);
        if (found != facts.end() && found->second.recurring) {
            series.insert(chosen.file_index);
        }
    }
    std::vector<SelectedItem> kept;
    kept.reserve(selection.items.size());
    for (SelectedItem& chosen : selection.items) {
        auto found = facts.find(chosen.file_index);
        // An override moves under its series only when that series was itself chosen; if the
        // series was dropped by a filter, its chosen overrides stay separate items, and items
        // without facts are kept as they are.
        if (found != facts.end() && found->second.override_ && series.contains(found->second.series)) {
            selection.overrides[found->second.series].push_back(*found->second.override_);
            continue;
        }
        kept.push_back(std::move(chosen));
    }
    selection.items = std::move(kept);
}

ItemSelector::ItemSelector(const ConvertOptions& options, std::string item_id, const EngineLog& log)
    : options_(options), item_id_(std::move(item_id)), log_(log) {
    // The day range is fixed once per selector; with neither date set it stays fully open.
    range_ = local_day_range(options.start_date, options.end_date);
}

std::expected<void, std::string> ItemSelector::add_file(const std::string& path, const FileSummary& summary) {
    // Each per-file vector grows by one here, so this index names the same file in all of them and
    // in every Candidate made below.
    const std::size_t file = item_found_.size();
    // With "all" every file counts as having the wanted item; otherwise the flag turns true only
    // when that id is met.
    item_found_.push_back(item_id_ == "all");
    calendar_names_.emplace_back();
    direct_zones_.emplace_back();
    direct_items_.emplace_back();
    errors_.emplace_back();
    series_facts_.emplace_back();
    const std::string wanted_folder = folded_name(options_.folder_name);
    const bool folder_rejected =
        options_.folder_filter_enabled && !wanted_folder.empty() && folded_name(summary.display_name) != wanted_folder;

    // libical errors must not end the process while item blocks are parsed.
    icalerror_set_errors_are_fatal(0);
    TimeZones zones(log_);
    for (const auto& [calendar, raw] : summary.time_zones) {
        zones.add(calendar, raw);
    }
    ItemIdAssigner ids;
    const bool reads_fields = options_.remove_duplicates || options_.date_filter_enabled;
    std::size_t index = 0;
    // The pass reads the file the scan read, unchanged.
    std::optional<FileIdentity> identity = summary.identity;
    SplitterEvents events;
    events.identity = &identity;
    events.on_calendar = [](int) {};
    bool named = false;
    // Only the file's first X-WR-CALNAME is kept, cleaned, as the calendar name.
    events.on_calendar_property = [&](int, const std::string& name, const std::string& value) {
        if (!named && name == "X-WR-CALNAME") {
            calendar_names_[file] = clean_text(value);
            named = true;
        }
    };
    events.keep_raw = is_item_component;
    events.on_stray_text = [] {};
    events.on_component = [&](ComponentBlock&& block) {
        if (!is_item_component(block.name)) {
            return true;
        }
        // position counts item components only, in file order, and it is what selections and
        // series facts use to name an item.
        const std::size_t position = index++;
        // Without a filter that reads fields, the writing pass is the only one that needs libical.
        CalendarItem item;
        if (reads_fields) {
            item = read_item(block, zones, ids);
        } else {
            item.id = read_item_id(block, ids);
        }
        // The id check runs before the folder check, so item_found_ can be true for a file whose
        // folder is rejected.
        if (item_id_ != "all") {
            if (item.id != item_id_) {
                return true;
            }
            item_found_[file] = true;
        }
        if (folder_rejected) {
            return true;
        }
        // Only VEVENTs take part in folding overrides into series.
        if (fold_overrides_ && block.name == "VEVENT") {
            note_series_facts(block, item.id, series_facts_[file], position);
        }
        if (!reads_fields) {
            // Nothing can still drop the item: it is chosen now, and its zones go straight to the file's set. Only an
            // item that brings a zone not yet there must prove that libical can read it.
            std::set<std::string> tzids = writers::tzids_used(block.raw);
            bool brings_new_zone = false;
            for (const auto& tzid : tzids) {
                brings_new_zone = brings_new_zone || !direct_zones_[file].contains({block.calendar_index, tzid});
            }
            // item_is_readable is asked only when some TZID of the item is new to the file; if it
            // fails, none of the item's zones are added, though the item is still chosen.
            if (brings_new_zone && item_is_readable(block)) {
                for (const auto& tzid : tzids) {
                    direct_zones_[file].emplace(block.calendar_index, tzid);
                }
            }
            direct_items_[file].push_back({position, std::move(item.id)});
            return true;
        }
        Candidate candidate;
        candidate.file = file;
        candidate.index = position;
        candidate.id = item.id;
        candidate.calendar_index = block.calendar_index;
        candidate.uid = item.uid;
        if (!item.unreadable) {
            candidate.tzids = writers::tzids_used(block.raw);
        }
        if (options_.remove_duplicates) {
            // Items with a UID match on UID plus recurrence key, joined by \x1f; e.g. UID "a"
            // without RECURRENCE-ID gives "Ua\x1f-". Items without a UID use the content key.
            candidate.duplicate_key = item.uid.empty() ? content_key(block.raw)
                                                       : "U" + item.uid + "\x1f" + recurrence_key(item.recurrence_id);
            for_each_own_property(block.raw, [&](const RawProperty& property) {
                if (property.name == "SEQUENCE") {
                    // atoll gives 0 for a missing or non-numeric SEQUENCE; the last SEQUENCE line
                    // wins, while only the first DTSTAMP is kept.
                    candidate.sequence = std::atoll(property.value.c_str());
                } else if (property.name == "DTSTAMP" && candidate.dtstamp.empty()) {
                    candidate.dtstamp = property.value;
                }
            });
        }
        // An unreadable item gets no verdict, so dated stays false and the date filter drops it.
        if (options_.date_filter_enabled && !item.unreadable) {
            if (!item.recurrence_id.empty()) {
                // Only a RECURRENCE-ID that converts to a moment marks the item as an override for
                // the date filter.
                if (auto moment = writers::record_time_to_unix(item.recurrence_id)) {
                    candidate.is_override = true;
                    candidate.recurrence_moment = *moment;
                }
            }
            // The raw block is parsed again here; if parsing fails or the component is not found,
            // the verdict stays undated and the date filter drops the item.
            ParsedComponent root = parse_component_text(block.raw);
            if (root) {
                if (icalcomponent* parsed = item_inside(root.get(), block.name)) {
                    candidate.occurrences = examine_occurrences(parsed, block.calendar_index, zones, range_);
                }
            }
            if (!candidate.occurrences.refused_rule.empty()) {
                errors_[file].push_back(item_problem(item, "Recurrence not expanded (" +
                                                               candidate.occurrences.refused_rule +
                                                               "); judged by its first occurrence"));
            }
            if (candidate.occurrences.cut) {
                log_.warn("Recurrence expansion of item " + item.id + " stopped after " +
                          std::to_string(MAX_OCCURRENCES) + " occurrences");
            }
        }
        candidates_.push_back(std::move(candidate));
        return true;
    };
    auto walked = split_file(path, events);
    // A failed walk, or a run that does not fold, ends here; otherwise the file is split a second
    // time, with the zones the first walk filled.
    if (!walked || !fold_overrides_) {
        return walked;
    }
    return find_series_places(path, identity, zones, series_facts_[file]);
}

void ItemSelector::apply_duplicates(std::vector<bool>& keep) const {
    // The best of each key so far: highest SEQUENCE, then latest DTSTAMP, then the first in file order.
    std::map<std::string, std::size_t> best;
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
        const Candidate& candidate = candidates_[i];
        // Keys are shared across all files, so a copy in a later file competes with one in an
        // earlier file.
        auto [found, inserted] = best.try_emplace(candidate.duplicate_key, i);
        if (inserted) {
            continue;
        }
        const Candidate& current = candidates_[found->second];
        // SEQUENCE decides first (2 beats 1 whatever the DTSTAMP); DTSTAMPs compare as strings,
        // and a full tie keeps the earlier candidate.
        bool better = candidate.sequence > current.sequence ||
                      (candidate.sequence == current.sequence && candidate.dtstamp > current.dtstamp);
        if (better) {
            keep[found->second] = false;
            found->second = i;
        } else {
            keep[i] = false;
        }
    }
}

void ItemSelector::apply_date_filter(std::vector<bool>& keep) const {
    // An occurrence replaced by an override is judged by the override alone.
    std::set<std::tuple<std::size_t, std::string, std::int64_t>> overridden;
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
        const Candidate& candidate = candidates_[i];
        // Only overrides that survived duplicate removal replace occurrences, keyed by file, UID
        // and moment.
        if (keep[i] && candidate.is_override && !candidate.uid.empty()) {
            overridden.emplace(candidate.file, candidate.uid, candidate.recurrence_moment);
        }
    }
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
        if (!keep[i]) {
            continue;
        }
        const Candidate& candidate = candidates_[i];
        bool inside = false;
        for (std::int64_t start : candidate.occurrences.matching_starts) {
            // A master's start that an override replaces does not count, and the master stays only
            // if one of its other matching starts is not overridden; overrides and items without a
            // UID count all their matches.
            if (candidate.is_override || candidate.uid.empty() ||
                !overridden.contains({candidate.file, candidate.uid, start})) {
                inside = true;
                break;
            }
        }
        // An undated item is dropped whenever the date filter is on.
        keep[i] = candidate.occurrences.dated && inside;
    }
}

std::vector<FileSelection> ItemSelector::finish() {
    std::vector<bool> keep(candidates_.size(), true);
    if (options_.remove_duplicates) {
        apply_duplicates(keep);
    }
    if (options_.date_filter_enabled) {
        apply_date_filter(keep);
    }
    std::vector<FileSelection> files(item_found_.size());
    for (std::size_t file = 0; file < files.size(); ++file) {
        files[file].item_id_found = item_found_[file];
        files[file].errors = std::move(errors_[file]);
        files[file].calendar_name = calendar_names_[file];
        files[file].zones = std::move(direct_zones_[file]);
        // Within one file the items are in file order, since both the direct list and the
        // candidates were filled as the file was walked.
        files[file].items = std::move(direct_items_[file]);
    }
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
        if (!keep[i]) {
            continue;
        }
        Candidate& candidate = candidates_[i];
        FileSelection& selection = files[candidate.file];
        selection.items.push_back({candidate.index, candidate.id});
        for (const auto& tzid : candidate.tzids) {
            selection.zones.emplace(candidate.calendar_index, tzid);
        }
    }
    for (std::size_t file = 0; file < files.size(); ++file) {
        // Folding runs last, on the final selection, so only overrides whose series survived both
        // filters are merged.
        fold(file, files[file]);
    }
    return files;
}

}  // namespace calyvex::calendar_engine::pipeline
