// Text helpers for calendar values and names: cleaning, unescaping, case and percent-encoding.

#pragma once

#include <string>
#include <string_view>

namespace calyvex::calendar_engine {

// A text value from a calendar file made fit for output: invalid UTF-8 replaced by U+FFFD, and control characters
// other than TAB and LF removed.
std::string clean_text(std::string_view bytes);

// Undoes the TEXT escapes of iCalendar (\\ \; \, \n \N); an unknown escape keeps its character.
std::string unescape_text(std::string_view value);

// Upper-cases ASCII letters only.
std::string ascii_upper(std::string_view text);

// Lower-cases ASCII letters only.
std::string ascii_lower(std::string_view text);

// Case-insensitive comparison of ASCII names.
bool equals_ignoring_case(std::string_view a, std::string_view b);

// Unicode full case folding of UTF-8 text, for names people type in either case: "Événements" and "ÉVÉNEMENTS" fold
// alike, and so do "Straße" and "STRASSE". Invalid UTF-8 becomes U+FFFD first.
std::string fold_case(std::string_view text);

// Every byte but `A-Z a-z 0-9 - . _ ~` as "%XX" in upper-case hex: safe in a URL's path or query and in a form body
// alike.
std::string percent_encode(std::string_view text);

}  // namespace calyvex::calendar_engine
