// One entry of an mbox file in mboxrd form.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace calyvex::calendar_engine::writers {

// One mboxrd entry: "From <sender> <asctime of the UTC time>" LF, the message with LF line ends in which every line
// matching ^>*From gets one more '>', then an empty line. `message` may use CRLF or LF.
std::string mboxrd_entry(std::string_view sender, std::int64_t unix_seconds, std::string_view message);

}  // namespace calyvex::calendar_engine::writers
