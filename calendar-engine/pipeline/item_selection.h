// The selection pass of convert, merge and send: the items that the id, the folder, the
// duplicates and the date filter leave.

#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "calendar-engine/engine_log.h"
#include "calendar-engine/item_model.h"
#include "calendar-engine/pipeline/date_filter.h"
#include "calendar-engine/pipeline/run_options.h"
#include "calendar-engine/reader/splitter.h"
#include "calendar-engine/reader/time_zones.h"

namespace calyvex::calendar_engine::pipeline {

// One item chosen for writing: its position among the file's items and its id.
struct SelectedItem {
    std::size_t file_index = 0;
    std::string id;
};

// An override its series carries: its block as the first pass read it, and its id.
struct FoldedOverride {
    ComponentBlock block;
    std::string id;
};

// What was chosen from one input file.
struct FileSelection {
    std::vector<SelectedItem> items;              // in file order
    std::set<std::pair<int, std::string>> zones;  // (VCALENDAR index, TZID) the chosen items use
    bool item_id_found = false;                   // the requested item exists (always true for "all")
    std::string calendar_name;                    // the first X-WR-CALNAME as written (TEXT-escaped), or ""
    std::vector<std::string> errors;              // "<item Id>: <reason>" for what the filters could not judge
    // With fold_overrides: the chosen overrides of each chosen series, by the series' file_index, in file order.
    // They are not among `items`.
    std::map<std::size_t, std::vector<FoldedOverride>> overrides;
};

// The first pass of convert and merge: keeps only positions and keys of the items, then applies the filters in the
// order itemId, folder filter, duplicates, date filter. Duplicates are judged across every file added.
class ItemSelector {
  public:
    ItemSelector(const ConvertOptions& options, std::string item_id, const EngineLog& log);

    // Hands each chosen event with a RECURRENCE-ID to the chosen recurring event of its UID in the same file, for a
    // format whose series carry their overrides. Call before add_file.
    void fold_overrides() { fold_overrides_ = true; }

    // Reads one file's items. Fails with the reader's texts.
    std::expected<void, std::string> add_file(const std::string& path, const FileSummary& summary);

    // The chosen items of each added file, in the order the files were added.
    std::vector<FileSelection> finish();

  private:
    struct Candidate {
        std::size_t file = 0;
        std::size_t index = 0;
        std::string id;
        int calendar_index = 0;
        std::set<std::string> tzids;
        // Duplicates: (UID, RECURRENCE-ID) or, without a UID, the text's hash; then the tie-breakers.
        std::string duplicate_key;
        std::int64_t sequence = 0;
        std::string dtstamp;
        // Date filter.
        std::string uid;
        bool is_override = false;
        std::int64_t recurrence_moment = 0;
        OccurrenceVerdict occurrences;
    };

    // What folding needs to know of an event with a UID.
    struct SeriesFacts {
        std::string uid;
        bool recurring = false;                   // has an RRULE and no RECURRENCE-ID
        std::optional<FoldedOverride> override_;  // has a RECURRENCE-ID: its block, kept for its series
        std::size_t series = 0;                   // the file index of the series its pattern has a place in
    };

    void apply_duplicates(std::vector<bool>& keep) const;
    static void note_series_facts(const ComponentBlock& block, const std::string& id,
                                  std::map<std::size_t, SeriesFacts>& facts, std::size_t position);
    std::expected<void, std::string> find_series_places(const std::string& path, std::optional<FileIdentity> identity,
                                                        TimeZones& zones, std::map<std::size_t, SeriesFacts>& facts);
    void fold(std::size_t file, FileSelection& selection);
    void apply_date_filter(std::vector<bool>& keep) const;

    const ConvertOptions& options_;
    std::string item_id_;
    const EngineLog& log_;
    DateRange range_;
    std::vector<Candidate> candidates_;
    std::vector<bool> item_found_;
    std::vector<std::string> calendar_names_;
    // Without duplicates or a date filter every item that passes the id and folder checks is chosen at once, with no
    // candidate kept for it.
    std::vector<std::set<std::pair<int, std::string>>> direct_zones_;
    std::vector<std::vector<SelectedItem>> direct_items_;
    std::vector<std::vector<std::string>> errors_;
    bool fold_overrides_ = false;
    std::vector<std::map<std::size_t, SeriesFacts>> series_facts_;  // per file, by file index
};

}  // namespace calyvex::calendar_engine::pipeline
