// iCalendar content lines folded at 75 octets.

#pragma once

#include <string>
#include <string_view>

namespace calyvex::calendar_engine::writers {

// iCalendar text with every content line unfolded and folded again at 75 octets, never inside a UTF-8 sequence,
// each physical line ended by CRLF. Accepts CRLF, LF or CR line ends and lines folded by anyone.
std::string refold_ics(std::string_view text);

// Appends one unfolded content line, folded and ended by CRLF.
void append_folded_line(std::string& out, std::string_view line);

}  // namespace calyvex::calendar_engine::writers
