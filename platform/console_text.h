#pragma once

// Outside text made safe for a console line.

#include <string>
#include <string_view>

namespace calyvex::platform {

// Outside text made safe for one console line: C0 and C1 control characters and DEL become "\xNN" (C1 as the
// code point, "\u0085"), bytes that are not UTF-8 become "\xNN" and a backslash becomes "\\", so that a link or
// a name can neither break the line, nor move the cursor, nor pass for another text. Everything else is kept.
std::string console_safe(std::string_view text);

}  // namespace calyvex::platform
