// Names from calendar text made into safe file and folder names.

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace calyvex::calendar_engine {

// The longest path component the engine names a file or folder with, in bytes.
inline constexpr std::size_t MAX_NAME_BYTES = 120;

// Reduces a name taken from calendar text to one safe path component: / \ : * ? " < > | and control characters
// become '_', leading and trailing dots and blanks go, the rest is cut to MAX_NAME_BYTES on a UTF-8 boundary,
// and an empty result is "untitled". The result never holds a separator and is never "." or "..".
std::string safe_component(std::string_view name);

// Cuts a safe component to at most `max_bytes` on a UTF-8 boundary, with the trailing dots and blanks the cut
// exposes dropped (some file systems drop them silently); "untitled" when nothing is left.
std::string cut_component(std::string_view component, std::size_t max_bytes);

}  // namespace calyvex::calendar_engine
