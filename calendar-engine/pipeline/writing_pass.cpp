/*
 * Runs the writing pass over a calendar file. split_file walks the file again, and each chosen
 * item's block goes to a visitor with its id and its 0-based place among the chosen items. The
 * chosen items come either from a FileSelection (walk_selected_blocks, and read_selected_items,
 * which also parses each block against the scan's zones) or, when no filter ran, from every item
 * in the file (walk_every_block). ZoneTexts turns the zones that written items use into VTIMEZONE
 * texts and caches them under a mutex for writers on several threads. prepare_item decodes the
 * attachments that can travel with an item. save_attachments_separately then writes those bytes
 * into a per-item folder, and both add their failures to the shared errors list.
 */
#include "calendar-engine/pipeline/writing_pass.h"

#include <libical/ical.h>

#include <cstdlib>
#include <map>

#include "calendar-engine/base64.h"
#include "calendar-engine/pipeline/item_problem.h"
#include "calendar-engine/reader/item_id.h"
#include "calendar-engine/reader/item_reader.h"
#include "calendar-engine/reader/zone_observances.h"
#include "calendar-engine/writers/output_file.h"
#include "calendar-engine/writers/text/ics_folding.h"
#include "calendar-engine/writers/text/naming.h"
#include "platform/utf8.h"

namespace calyvex::calendar_engine::pipeline {

namespace {

// Handlers the writing passes have no use for, set to no-ops; each pass then adds identity,
// keep_raw and on_component itself.
SplitterEvents item_events() {
    SplitterEvents events;
    events.on_calendar = [](int) {};
    events.on_calendar_property = [](int, const std::string&, const std::string&) {};
    events.on_stray_text = [] {};
    return events;
}

}  // namespace

ItemReadNeeds read_needs(const writers::ItemNeeds& needs) {
    return {.fields = needs.fields, .preview = needs.preview, .component = needs.component};
}

void add_time_zones(TimeZones& zones, const FileSummary& summary) {
    // Turns off libical's fatal-error mode before any zone text is parsed, so a libical error
    // while reading a VTIMEZONE is not treated as fatal.
    icalerror_set_errors_are_fatal(0);
    for (const auto& [calendar, raw] : summary.time_zones) {
        zones.add(calendar, raw);
    }
}

std::expected<void, std::string> walk_selected_blocks(const std::string& path, std::optional<FileIdentity> identity,
                                                      const FileSelection& selection, std::size_t first,
                                                      const BlockVisitor& on_block) {
    // Nothing is chosen from `first` on, so the file is not even opened.
    if (first >= selection.items.size()) {
        return {};
    }
    // Ids were given in the first pass, which saw every item; this pass keeps only the chosen ones.
    std::size_t index = 0;
    // index counts the item components seen so far, so it is each item's 0-based file position;
    // place points at the next chosen item. The selection is matched against file positions in
    // order, so its items must be sorted by file_index.
    std::size_t place = first;
    SplitterEvents events = item_events();
    events.identity = &identity;
    // Only the next chosen item keeps its text; index has not yet moved past the block being
    // opened, so it is that block's file position.
    events.keep_raw = [&](const std::string& name) {
        return is_item_component(name) && place < selection.items.size() && selection.items[place].file_index == index;
    };
    events.on_component = [&](ComponentBlock&& block) {
        if (!is_item_component(block.name)) {
            return true;
        }
        // Every item advances index, chosen or not.
        const std::size_t position = index++;
        // Example: chosen file_index {1, 4}, first 0. Item 0 is passed over, item 1 goes out as
        // place 0, items 2 and 3 are passed over, and item 4 goes out as place 1. Item 5 then
        // finds place 2 past the end and stops the walk.
        if (place >= selection.items.size()) {
            return false;
        }
        if (selection.items[place].file_index != position) {
            return true;
        }
        const std::string& id = selection.items[place].id;
        // The key carries the selection pass's id; on_block's result decides whether the walk goes
        // on.
        return on_block(std::move(block), {id, std::nullopt}, place++);
    };
    return split_file(path, events);
}

std::expected<void, std::string> read_selected_items(const std::string& path, const FileSummary& summary,
                                                     const FileSelection& selection, std::size_t first,
                                                     const writers::ItemNeeds& needs, const EngineLog& log,
                                                     const ItemVisitor& on_item) {
    if (first >= selection.items.size()) {
        return {};
    }
    // Zones are built per call from the scan's VTIMEZONE texts before any item is parsed against
    // them.
    TimeZones zones(log);
    add_time_zones(zones, summary);
    const ItemReadNeeds reading = read_needs(needs);
    return walk_selected_blocks(path, summary.identity, selection, first,
                                [&](ComponentBlock&& block, ItemKey key, std::size_t place) {
                                    CalendarItem item = read_item_with_id(block, zones, key, reading);
                                    return on_item(std::move(item), block, place);
                                });
}

std::expected<void, std::string> walk_every_block(const std::string& path, std::optional<FileIdentity> identity,
                                                  std::size_t count, std::size_t first, const BlockVisitor& on_block) {
    // A fresh assigner sees every item from the start of the file, those before `first` included,
    // so ids come out in file order.
    ItemIdAssigner ids;
    std::size_t place = 0;
    bool grown = false;
    SplitterEvents events = item_events();
    events.identity = &identity;
    events.keep_raw = is_item_component;
    events.on_component = [&](ComponentBlock&& block) {
        if (!is_item_component(block.name)) {
            return true;
        }
        // An item the scan did not count was never chosen: the file grew since.
        if (place >= count) {
            // Example: the scan counted 3 items and a fourth now appears; the walk stops there and
            // the pass fails as a changed file.
            grown = true;
            return false;
        }
        // The key is read before the `first` check so that skipped items still advance the
        // assigner, since an id depends on the items before it.
        ItemKey key = read_item_key(block, ids);
        if (place < first) {
            ++place;
            return true;
        }
        return on_block(std::move(block), std::move(key), place++);
    };
    auto walked = split_file(path, events);
    // A split_file failure is returned unchanged; the changed-file error only replaces a walk that
    // otherwise succeeded.
    if (walked && grown) {
        return std::unexpected(std::string(FILE_CHANGED_ERROR));
    }
    return walked;
}

ZoneTexts::ZoneTexts(const FileSummary& summary, const EngineLog& log) : zones_(log) {
    add_time_zones(zones_, summary);
}

std::string ZoneTexts::text(const std::string& tzid, int calendar_index) {
    // One lock covers the cache and the zone lookups that serialize makes.
    std::lock_guard lock(mutex_);
    // Keyed per VCALENDAR index, since each calendar resolves its own TZIDs.
    auto key = std::make_pair(calendar_index, zone_name(tzid));
    if (auto found = made_.find(key); found != made_.end()) {
        return found->second;
    }
    // An empty text is cached too, so a zone that does not resolve is not tried again.
    return made_.emplace(key, serialize(key.second, calendar_index)).first->second;
}

std::string ZoneTexts::name(const std::string& tzid, int calendar_index) {
    const std::string name = zone_name(tzid);
    icaltimezone* zone = zones_.resolve(name, calendar_index);
    const char* location = zone != nullptr ? icaltimezone_get_location(zone) : nullptr;
    // The location replaces the name only when the name is not itself a builtin zone and the
    // builtin zone found by the location is the very zone that was resolved. Any other zone, such
    // as one defined only in the file, keeps the name.
    if (location == nullptr || icaltimezone_get_builtin_timezone(name.c_str()) != nullptr ||
        icaltimezone_get_builtin_timezone(location) != zone) {
        return name;
    }
    return location;
}

std::string ZoneTexts::serialize(const std::string& tzid, int calendar_index) {
    icaltimezone* zone = zones_.resolve(tzid, calendar_index);
    if (zone == nullptr) {
        return {};
    }
    icalcomponent* component = icaltimezone_get_component(zone);
    if (component == nullptr) {
        return {};
    }
    // A system zone calls itself by a longer name, and a zone of the file may carry blanks around its own: the
    // output carries the name its items' times name (serialize_item renames them alike).
    icalcomponent* copy = icalcomponent_new_clone(component);
    if (icalproperty* name = icalcomponent_get_first_property(copy, ICAL_TZID_PROPERTY)) {
        icalproperty_set_tzid(name, this->name(tzid, calendar_index).c_str());
    }
    // When drop_broken_observances reports failure, the zone gives no text.
    if (!drop_broken_observances(copy)) {
        icalcomponent_free(copy);
        return {};
    }
    // The _r form hands back a buffer the caller owns; it is freed with std::free once it has been
    // copied.
    char* serialized = icalcomponent_as_ical_string_r(copy);
    icalcomponent_free(copy);
    if (serialized == nullptr) {
        return {};
    }
    // Invalid UTF-8 is replaced before the text is refolded into ICS lines.
    std::string out = writers::refold_ics(platform::utf8_lossy(serialized));
    std::free(serialized);
    return out;
}

std::vector<std::string> ZoneTexts::texts(const std::set<std::pair<int, std::string>>& zones) {
    // Keyed by the written name: TZIDs that name() maps to the same name (from different
    // calendars, or with blanks) give one VTIMEZONE, the first in set order that has text. The map
    // also puts the output in name order.
    std::map<std::string, std::string> by_tzid;
    for (const auto& [calendar, tzid] : zones) {
        if (const std::string written = name(tzid, calendar); !by_tzid.contains(written)) {
            // An empty text is not stored, so a later pair with the same written name still gets
            // its turn.
            if (std::string found = text(tzid, calendar); !found.empty()) {
                by_tzid.emplace(written, std::move(found));
            }
        }
    }
    std::vector<std::string> out;
    for (auto& [tzid, zone] : by_tzid) {
        out.push_back(std::move(zone));
    }
    return out;
}

writers::ItemToWrite prepare_item(const CalendarItem& item, std::string_view raw, std::size_t position,
                                  std::vector<std::string>& errors) {
    // The stem is made from the position, subject and date; the carried lists start empty.
    writers::ItemToWrite prepared{item, raw, position,   writers::item_file_stem(position, item.subject, item.date),
                                  {},   {},  item.parsed};
    for (const std::string& problem : item.problems) {
        errors.push_back(item_problem(item, problem));
    }
    // carried holds indexes into item.attachments, and carried_bytes holds the decoded bytes at
    // the same position, so later steps pair the two by index.
    for (std::size_t i = 0; i < item.attachments.size(); ++i) {
        const Attachment& attachment = item.attachments[i];
        std::optional<std::string> bytes;
        // An attachment the reader already marked corrupt is not decoded again, and one that fails
        // to decode here is treated the same way.
        if (!attachment.corrupt) {
            bytes = decode_base64(attachment.base64);
        }
        if (!bytes) {
            // Example: "Attachment data is corrupt (notes.pdf)", or no parentheses when the name
            // is empty. The attachment is then left out.
            errors.push_back(item_problem(
                item, "Attachment data is corrupt" +
                          (attachment.file_name.empty() ? std::string() : " (" + attachment.file_name + ")")));
            continue;
        }
        prepared.carried.push_back(i);
        prepared.carried_bytes.push_back(std::move(*bytes));
    }
    return prepared;
}

int save_attachments_separately(const std::filesystem::path& folder, const writers::ItemToWrite& item,
                                std::vector<std::string>& errors, bool reuse) {
    if (item.carried.empty()) {
        return 0;
    }
    // <output folder>/<stem>_attachments/<item file stem>, neither of them entered through a link.
    auto output_folder = writers::OutputFolder::open(folder.parent_path());
    auto attachments =
        output_folder ? output_folder->subfolder(folder.filename().string()) : std::unexpected(output_folder.error());
    auto item_folder = attachments ? attachments->subfolder(item.file_stem) : std::unexpected(attachments.error());
    if (!item_folder) {
        errors.push_back(item_problem(item.item, item_folder.error()));
        return 0;
    }
    int saved = 0;
    for (std::size_t i = 0; i < item.carried.size(); ++i) {
        const Attachment& attachment = item.item.attachments[item.carried[i]];
        // Named by the attachment's index within the item, not by its place in carried.
        std::string name = writers::attachment_file_name(attachment, item.carried[i]);
        auto written = reuse ? writers::write_or_reuse_file(*item_folder, name, item.carried_bytes[i])
                             : writers::write_new_file(*item_folder, name, item.carried_bytes[i]);
        // A failed write is noted and the remaining files are still tried; only successful writes
        // are counted.
        if (written) {
            ++saved;
        } else {
            errors.push_back(item_problem(item.item, written.error()));
        }
    }
    return saved;
}

}  // namespace calyvex::calendar_engine::pipeline
