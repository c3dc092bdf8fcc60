#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "calendar-engine/engine_log.h"
#include "calendar-engine/item_model.h"
#include "calendar-engine/item_reader.h"

namespace calyvex::calendar_engine {

// The line scan of a file: items, VCALENDAR blocks and the display name, without libical; the VTIMEZONE texts too
// when `keep_time_zones`. Fails with the texts of the splitter.
std::expected<FileSummary, std::string> scan_calendar(const std::string& path, bool keep_time_zones,
                                                      const EngineLog& log);

// Reads the items of a scanned file in file order, each parsed with libical against the file's time zones, and hands
// them to `on_item` until it returns false. Every command that needs items reads them here, so ids and counts agree.
std::expected<void, std::string> read_items(const std::string& path, const FileSummary& summary, const EngineLog& log,
                                            const std::function<bool(CalendarItem&& item)>& on_item);

// The one item of a scanned file whose id is `id`, read as read_items reads it (with `needs`), or nothing. The items
// before it only get their id from their raw text, without libical, so the last item of a large file costs about
// what the first costs.
std::expected<std::optional<CalendarItem>, std::string> find_item(const std::string& path, const FileSummary& summary,
                                                                  const EngineLog& log, const std::string& id,
                                                                  const ItemReadNeeds& needs);

}  // namespace calyvex::calendar_engine
