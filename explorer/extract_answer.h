#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>

#include "platform/process.h"

namespace calyvex::explorer {

// The answer of a finished folder extraction. The engine's ExtractFolderResult repeats in `Messages` every item that
// its item lines carried; when the run's batches took exactly as many items as `Messages` holds (`streamed`, none
// lost to an unreadable line or an ended reader), the page has them all already, and the answer leaves `Messages`
// out, so that tens of megabytes are neither built nor sent a second time. Every other answer is the result
// convention's.
nlohmann::json extract_answer(const platform::FinishedRun& run, std::size_t streamed);

}  // namespace calyvex::explorer
