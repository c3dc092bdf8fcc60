#pragma once

// Checking and repairing UTF-8.

#include <string>
#include <string_view>

namespace calyvex::platform {

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes as valid UTF-8: every maximal ill-formed subsequence becomes one U+FFFD, the same count of replacement
// characters that other UTF-8 readers of our streams produce. Valid input is returned unchanged.
std::string utf8_lossy(std::string_view bytes);

// The text without leading and trailing characters of the Unicode White_Space property (ASCII blanks and controls
// TAB..CR, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000). Expects valid UTF-8.
std::string_view trim_unicode_whitespace(std::string_view text);

// The longest prefix of at most max_bytes bytes that does not split a UTF-8 sequence. Expects valid UTF-8.
std::string_view utf8_prefix_bytes(std::string_view text, std::size_t max_bytes);

// The first max_chars code points of the text (all of it when shorter). Expects valid UTF-8.
std::string_view utf8_prefix_chars(std::string_view text, std::size_t max_chars);

}  // namespace calyvex::platform
