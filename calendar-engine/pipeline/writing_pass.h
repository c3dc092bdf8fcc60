// The writing pass of convert, merge and send: the chosen items read again in order and
// prepared for a writer.

#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "calendar-engine/engine_log.h"
#include "calendar-engine/item_model.h"
#include "calendar-engine/pipeline/item_selection.h"
#include "calendar-engine/reader/item_reader.h"
#include "calendar-engine/reader/splitter.h"
#include "calendar-engine/reader/time_zones.h"
#include "calendar-engine/writers/format_writer.h"

namespace calyvex::calendar_engine::pipeline {

using ItemVisitor = std::function<bool(CalendarItem&& item, const ComponentBlock& block, std::size_t place)>;
// A chosen item's block, before anything is read of it, with its id and its 0-based place among the chosen items.
using BlockVisitor = std::function<bool(ComponentBlock&& block, ItemKey key, std::size_t place)>;

// The writing pass: reads the file again and hands over each selected item from the `first`-th on, in order, with
// its text and its 0-based place among the selected items, until `on_item` returns false. Reads of each item only
// what the writer `needs`.
std::expected<void, std::string> read_selected_items(const std::string& path, const FileSummary& summary,
                                                     const FileSelection& selection, std::size_t first,
                                                     const writers::ItemNeeds& needs, const EngineLog& log,
                                                     const ItemVisitor& on_item);

// The blocks read_selected_items reads, handed over unread, until `on_block` returns false. The file must be the one
// of `identity` (the scan's), unchanged to the end of the walk.
std::expected<void, std::string> walk_selected_blocks(const std::string& path, std::optional<FileIdentity> identity,
                                                      const FileSelection& selection, std::size_t first,
                                                      const BlockVisitor& on_block);

// The writing pass of a run without any filter: every item of the file is chosen, so no selection pass ran. The ids
// are given here, in file order, as the selection pass would give them, without libical. The file must be the one of
// `identity` and hold the `count` items the scan found.
std::expected<void, std::string> walk_every_block(const std::string& path, std::optional<FileIdentity> identity,
                                                  std::size_t count, std::size_t first, const BlockVisitor& on_block);

// What read_selected_items reads of an item for a writer with these needs.
ItemReadNeeds read_needs(const writers::ItemNeeds& needs);

// The file's time zones, registered for one reader.
void add_time_zones(TimeZones& zones, const FileSummary& summary);

// The VTIMEZONE texts of one file, for the outputs that carry the zones their items use.
class ZoneTexts {
  public:
    ZoneTexts(const FileSummary& summary, const EngineLog& log);

    // The VTIMEZONE for the TZID as the item's VCALENDAR resolves it, named by name(); "" when none resolves.
    std::string text(const std::string& tzid, int calendar_index);
    // The TZID that VTIMEZONE carries: the TZID without blanks around it, or, for a Windows zone id or display name
    // that stands for a zone of the system's database, that zone's own name, which every reader knows.
    std::string name(const std::string& tzid, int calendar_index);
    // One VTIMEZONE per distinct name of the set's TZIDs, in name order.
    std::vector<std::string> texts(const std::set<std::pair<int, std::string>>& zones);
    // The zones themselves, for reading the run's items on any thread.
    TimeZones& zones() { return zones_; }

  private:
    std::string serialize(const std::string& tzid, int calendar_index);

    TimeZones zones_;
    // Writers on several threads share the zones and the texts made of them.
    std::mutex mutex_;
    // Every message of a zone's items carries the same text; it is made once.
    std::map<std::pair<int, std::string>, std::string> made_;
};

// The writer's view of one item: its file stem and the decoded bytes of every attachment that can travel with it. A
// corrupt attachment is left out and noted in `errors` as "<item Id>: …", as are the item's own problems. A run that
// carries no attachments clears `carried` and `carried_bytes` once it has saved what it saves separately.
writers::ItemToWrite prepare_item(const CalendarItem& item, std::string_view raw, std::size_t position,
                                  std::vector<std::string>& errors);

// Writes each attachment of the prepared item to <folder>/<item file stem>/<name>, never overwriting; failures go to
// `errors`. `folder` is a folder of the output folder, its parent: it and the item's folder are made there, and a link
// at either name is refused, never followed. With `reuse`, a numbered name already holding exactly the bytes (saved by
// an interrupted run of the same output) is taken as it is. Gives the number of files written.
int save_attachments_separately(const std::filesystem::path& folder, const writers::ItemToWrite& item,
                                std::vector<std::string>& errors, bool reuse = false);

}  // namespace calyvex::calendar_engine::pipeline
