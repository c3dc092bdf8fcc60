#pragma once

#include <string>
#include <string_view>

namespace calyvex::calendar_engine {

// Reduces a name taken from calendar text to one safe path component: / \ : * ? " < > | and control characters
// become '_', leading and trailing dots and blanks go, the rest is cut to 120 bytes on a UTF-8 boundary, and an empty
// result is "untitled". The result never holds a separator and is never "." or "..".
std::string safe_component(std::string_view name);

}  // namespace calyvex::calendar_engine
