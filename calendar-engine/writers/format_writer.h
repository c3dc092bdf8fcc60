// The format table and what a writer is: each format's row says how its items reach the disk,
// which flags it reads and which of them change its bytes.

#pragma once

#include <libical/ical.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calendar-engine/item_model.h"
#include "calendar-engine/writers/output_folder.h"

namespace calyvex::calendar_engine::writers {

namespace mapi {
class ZoneRules;
}

// A moved or changed occurrence (an item with a RECURRENCE-ID) that its series carries as an exception.
struct ItemOverride {
    CalendarItem item;
    std::string raw;  // the component's text as in the file
};

// One selected item as a writer receives it.
struct ItemToWrite {
    const CalendarItem& item;
    std::string_view raw;   // the component's text as in the file
    std::size_t position;   // 1-based among the selected items
    std::string file_stem;  // NNNN_<subject>_<date>
    // The decoded bytes of the attachments that travel with it, in the order of item.attachments (corrupt ones and
    // all of them when attachments are not carried are left out; `carried` says which index each one has).
    std::vector<std::string> carried_bytes;
    std::vector<std::size_t> carried;
    // The component the reader parsed, when it kept one: serialize_item takes it (once) instead of parsing `raw`.
    mutable std::shared_ptr<ParsedComponent> parsed;
    // A series' overrides, in file order, when the format folds them into their series (ItemNeeds::folds_overrides).
    std::vector<ItemOverride> overrides = {};
};

// What a writer reads of each item. The reader extracts nothing else, so a writer that needs less costs less; the
// defaults give a writer everything.
struct ItemNeeds {
    bool fields = true;           // the item model's texts, people and dates
    bool preview = true;          // CalendarItem::preview
    bool component = true;        // the parsed component, for serialize_item
    bool zones_up_front = false;  // header() lists the zones of every selected item, so they are chosen first
    bool page_list = false;       // closing_file() lists the item files
    // item() changes nothing in the writer and uses nothing but its arguments (and settings.zone_text, which is
    // safe to share), so the items of a run may be built on several worker threads at once. Such a writer has no
    // companions. Left false, every item() runs on the run's own thread, in order, after write_companions().
    bool parallel_items = false;
    // A series carries the overrides of its occurrences as exceptions of its own, so they are no items of their own:
    // the selection hands them to their series (FileSelection::overrides).
    bool folds_overrides = false;
};

// What every writer of one run shares.
struct WriteSettings {
    std::string calendar_name;  // the source's first X-WR-CALNAME, "" when none
    std::string display_name;   // the folder's DisplayName
    bool carry_attachments = true;
    // A resumed run takes files that already hold exactly its bytes instead of writing them again.
    bool reuse_identical_files = false;
    std::int64_t fallback_unix_seconds = 0;  // the input's mtime, for items without any date
    // The VTIMEZONE text for a TZID as seen in a VCALENDAR block, or "" when none resolves.
    std::function<std::string(const std::string& tzid, int calendar_index)> zone_text;
    // The TZID that text carries, which the items' times then name; unset: the TZID without blanks around it.
    std::function<std::string(const std::string& tzid, int calendar_index)> zone_name;
    // The zone itself, or nullptr, for the formats that describe a zone in their own terms (MSG and PST).
    std::function<icaltimezone*(const std::string& tzid, int calendar_index)> zone;
    // The rules those formats describe the zones by, worked out once per zone and year for the run; unset: worked out
    // for each item.
    std::shared_ptr<mapi::ZoneRules> zone_rules;
    // Called now and then while one item's bytes are made, on the thread that makes them (a worker, for a writer of
    // parallel items), so that a run busy with one long item still shows it is going on: the page writers call it
    // for each page of text they lay out. Empty: nobody listens.
    std::function<void()> item_progress;
};

// A writer of one output format. Single-file formats write header, items and trailer into one file; per-item formats
// write one file per item (and the HTML writer also an index). Writers hold no state between items except what a
// closing file needs, so that a resumed run writes the same bytes as an uninterrupted one.
class FormatWriter {
  public:
    virtual ~FormatWriter() = default;

    virtual bool single_file() const = 0;
    virtual ItemNeeds needs() const { return {}; }
    // Single-file formats: whether a resumed run may append to the partial file. One that cannot be continued (a
    // document whose end refers back to all it holds) starts again from the first item.
    virtual bool resumable_by_appending() const { return true; }
    // The extension of the output file(s), without the dot: "ics".
    virtual std::string extension() const = 0;

    // Single-file formats: the bytes before the first item. `zone_texts` are the VTIMEZONEs the selected items use.
    virtual std::string header(const WriteSettings& /*settings*/, const std::vector<std::string>& /*zone_texts*/) {
        return {};
    }
    // The item's bytes: its part of the single file, or the whole per-item file. Called once per item.
    virtual std::string item(const ItemToWrite& item, const WriteSettings& settings) = 0;
    // Single-file formats: the bytes after the last item.
    virtual std::string trailer(const WriteSettings& /*settings*/) { return {}; }

    // Per-item formats: files that go beside the item's file before it is written (HTML's attachment folder).
    // Answers nothing or a failure text.
    virtual std::expected<void, std::string> write_companions(const OutputFolder& /*folder*/,
                                                              const ItemToWrite& /*item*/,
                                                              const WriteSettings& /*settings*/) {
        return {};
    }
    // Per-item formats: a closing file written after every item, as (name, bytes); empty name for none.
    virtual std::pair<std::string, std::string> closing_file(const std::vector<std::filesystem::path>& /*item_files*/,
                                                             const WriteSettings& /*settings*/) {
        return {};
    }
};

// A new writer, or why this run cannot have one (its module did not load).
using MadeWriter = std::expected<std::unique_ptr<FormatWriter>, std::string>;

// How the items of a run reach the disk.
enum class FormatSink {
    // The row's writer makes every byte: one file for the whole run, or one file per item (single_file()).
    Writer,
    // A personal-folders file refers to itself throughout (its B-trees, maps and header come last), so it is no
    // stream of item bytes: the run's PST sink builds each file with a PstFile, whole or in parts. No writer.
    PstParts,
};

// A convert flag that only one format reads; its value changes that format's bytes. Unset, a boolean is false and an
// integer has no value.
struct FormatFlag {
    enum class Kind { Boolean, Integer };
    std::string_view name;
    Kind kind = Kind::Boolean;
};

// The values of a run's format flags as decoded, by flag: a boolean as 0 or 1; an integer without a value is absent.
using FormatFlagValues = std::map<std::string, std::int64_t, std::less<>>;

// Whether a boolean format flag is set in the values.
bool flag_is_set(const FormatFlagValues& values, std::string_view flag);

// How a PstParts row splits the run's output, as its flags ask.
struct PartPlan {
    std::optional<std::uint64_t> limit;  // the most bytes of one part; none: one file
    // A split that was asked for and cannot be made: the log's warning and the answer's note, else both empty.
    std::string warning;
    std::string note;
};

// One output format of the table.
struct FormatEntry {
    std::string_view name;  // upper-case, as FORMAT arrives
    FormatSink sink = FormatSink::Writer;
    // The writer of a Writer row, as the run's format flags choose it.
    std::function<MadeWriter(const FormatFlagValues&)> make = {};
    // The parts of a PstParts row.
    std::function<PartPlan(const FormatFlagValues&)> parts = {};
    // The convert flags that only this format reads.
    std::vector<FormatFlag> own_flags = {};
};

// Whether a convert flag changes the bytes of the format's output: a flag every format reads, or one of the row's
// own. A checkpoint made with another value of such a flag cannot be continued.
bool changes_bytes(const FormatEntry& entry, std::string_view flag);

// Every format convert accepts, in the order of the table.
const std::vector<FormatEntry>& format_table();

// The entry for an upper-case format name, or nullptr.
const FormatEntry* find_format(std::string_view upper_name);

}  // namespace calyvex::calendar_engine::writers
