#pragma once

#include <expected>
#include <functional>
#include <string>

#include "calendar-engine/engine_log.h"
#include "calendar-engine/item_model.h"

namespace calyvex::calendar_engine {

// The line scan of a file: items, VCALENDAR blocks and the display name, without libical; the VTIMEZONE texts too
// when `keep_time_zones`. Fails with the texts of the splitter.
std::expected<FileSummary, std::string> scan_calendar(const std::string& path, bool keep_time_zones,
                                                      const EngineLog& log);

// Reads the items of a scanned file in file order, each parsed with libical against the file's time zones, and hands
// them to `on_item` until it returns false. Every command that needs items reads them here, so ids and counts agree.
std::expected<void, std::string> read_items(const std::string& path, const FileSummary& summary, const EngineLog& log,
                                            const std::function<bool(CalendarItem&& item)>& on_item);

}  // namespace calyvex::calendar_engine
