// The media type of an attachment, from its FMTTYPE or its file name.

#pragma once

#include <string>
#include <string_view>

namespace calyvex::calendar_engine {

// The media type of an attachment: FMTTYPE when it is a plain type/subtype of token characters (lower-cased), else a
// guess from the file name's extension, else "application/octet-stream".
std::string attachment_media_type(std::string_view fmttype, std::string_view file_name);

}  // namespace calyvex::calendar_engine
