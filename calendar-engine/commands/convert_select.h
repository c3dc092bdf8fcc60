// The selection stage of a convert run: which items it converts, and its answer when none
// is chosen.

#pragma once

#include <expected>

#include "calendar-engine/commands/convert_outcome.h"
#include "calendar-engine/commands/convert_run.h"
#include "calendar-engine/commands/convert_scan.h"
#include "calendar-engine/pipeline/item_selection.h"

namespace calyvex::calendar_engine::commands {

// The items the run converts.
struct RunSelection {
    pipeline::FileSelection selection;
    // No filter applies: the write pass takes every item and gives the ids itself, and no selection pass ran.
    bool every_item = false;
};

// The second stage: the chosen items, their count in the result and the selection's errors among its errors. A run
// ends here (answered) when the item id is not found or nothing matches the filters.
std::expected<RunSelection, int> select_items(const ConvertRequest& request, const ScannedInput& scanned,
                                              const EngineLog& log, ConvertOutcome& outcome);

}  // namespace calyvex::calendar_engine::commands
