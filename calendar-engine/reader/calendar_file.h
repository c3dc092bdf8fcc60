// A calendar file as a whole: the line scan that counts its items and keeps its zones, and the reading
// of its items in file order.

#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "calendar-engine/engine_log.h"
#include "calendar-engine/item_model.h"
#include "calendar-engine/reader/item_reader.h"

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
// before it only get their id, from their key lines (the rest of their text is passed over without being copied), or
// from their whole text when those cannot give it (an item without a UID); only the match is parsed. So reaching the
// last item of a large file costs little more than a scan for item boundaries. Fails with the splitter's texts.
std::expected<std::optional<CalendarItem>, std::string> find_item(const std::string& path, const FileSummary& summary,
                                                                  const EngineLog& log, const std::string& id,
                                                                  const ItemReadNeeds& needs);

}  // namespace calyvex::calendar_engine
