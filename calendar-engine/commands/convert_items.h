#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "calendar-engine/commands/convert_selection.h"
#include "calendar-engine/engine_log.h"
#include "calendar-engine/item_model.h"
#include "calendar-engine/splitter.h"
#include "calendar-engine/time_zones.h"
#include "calendar-engine/writers/format_writer.h"

namespace calyvex::calendar_engine::commands {

// The second pass: reads the file again and hands over each selected item from the `first`-th on, in order, with its
// text and its 0-based place among the selected items, until `on_item` returns false.
std::expected<void, std::string> read_selected_items(
    const std::string& path, const FileSummary& summary, const FileSelection& selection, std::size_t first,
    const EngineLog& log,
    const std::function<bool(CalendarItem&& item, const ComponentBlock& block, std::size_t place)>& on_item);

// The VTIMEZONE texts of one file, for the outputs that carry the zones their items use.
class ZoneTexts {
  public:
    ZoneTexts(const FileSummary& summary, const EngineLog& log);

    // The VTIMEZONE for the TZID as the item's VCALENDAR resolves it, with that very TZID; "" when none resolves.
    std::string text(const std::string& tzid, int calendar_index);
    // One VTIMEZONE per distinct TZID of the set, in TZID order.
    std::vector<std::string> texts(const std::set<std::pair<int, std::string>>& zones);

  private:
    std::string serialize(const std::string& tzid, int calendar_index);

    TimeZones zones_;
    // Every message of a zone's items carries the same text; it is made once.
    std::map<std::pair<int, std::string>, std::string> made_;
};

// The writer's view of one item: its file stem and the decoded bytes of every attachment that can travel with it. A
// corrupt attachment is left out and noted in `errors` as "<item Id>: …". A run that carries no attachments clears
// `carried` and `carried_bytes` once it has saved what it saves separately.
writers::ItemToWrite prepare_item(const CalendarItem& item, std::string_view raw, std::size_t position,
                                  std::vector<std::string>& errors);

// Writes each attachment of the prepared item to <folder>/<item file stem>/<name>, never overwriting; failures go to
// `errors`. Gives the number of files written.
int save_attachments_separately(const std::filesystem::path& folder, const writers::ItemToWrite& item,
                                std::vector<std::string>& errors);

}  // namespace calyvex::calendar_engine::commands
