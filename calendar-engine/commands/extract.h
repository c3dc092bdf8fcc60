// The extract sub-command: every item's record, streamed with progress lines, then the folder's
// answer.

#pragma once

#include "calendar-engine/commands/command.h"

namespace calyvex::calendar_engine::commands {

// extract <file> <folderId>: one ITEM line per item in file order with PROGRESS lines between, then
// ExtractFolderResult holding the same records.
int run_extract(std::span<const std::string> arguments, const RunContext& context);

}  // namespace calyvex::calendar_engine::commands
