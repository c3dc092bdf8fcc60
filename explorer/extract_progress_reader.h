#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/process.h"

namespace calyvex::explorer {

// Sends one event with its payload to the interface; a failure to send is the sender's to ignore.
using EmitEvent = std::function<void(const std::string& event, const nlohmann::json& payload)>;

class ItemBatches;

// The line handler of a folder extraction's standard-error reader: a "PROGRESS:" line that reads becomes
// "extract-progress" and is never taken for an item; an "ITEM:" line whose rest reads as one JSON value is one item
// of the next "extract-items" batch; every other line is dropped silently. The first line that is not valid UTF-8 ends
// the events of the run: the handler then answers false.
platform::LineHandler extract_progress_reader(std::shared_ptr<ItemBatches> batches, std::string extraction_id);

}  // namespace calyvex::explorer
