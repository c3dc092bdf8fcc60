// The JSON records the engine answers with, and the compact form every answer line is written in.

#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "calendar-engine/item_model.h"

namespace calyvex::calendar_engine {

using Record = nlohmann::ordered_json;

// The records the engine answers with, keys in the order of the contract.
Record folder_node(const FileSummary& summary);
Record message_item(const CalendarItem& item);
Record explore_result(const FileSummary& summary);
Record explore_failure(const std::string& error);
Record extract_failure(const std::string& error);
Record attachment_content(const Attachment& attachment, const std::string& content_base64);
Record attachment_failure(const std::string& error);
// {"Success":false,"Error":m,"error":m}, for a command line that is wrong as a whole.
Record failure_object(const std::string& error);

// Compact JSON in UTF-8 (no \u escapes for non-ASCII), as every stdout and ITEM line is written.
std::string compact(const Record& record);

}  // namespace calyvex::calendar_engine
