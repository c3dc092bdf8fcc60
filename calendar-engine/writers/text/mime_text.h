// The texts of a MIME message: base64 bodies, encoded header words and attachment file names.

#pragma once

#include <string>
#include <string_view>

namespace calyvex::calendar_engine::writers {

// Standard base64 (RFC 4648) with padding; with line_length > 0, lines of that many characters ended by CRLF.
std::string base64_encode(std::string_view bytes, std::size_t line_length = 0);

// A header value: the text itself when it is printable ASCII of at most 900 bytes with no blank at either end, else
// RFC 2047 "B" encoded words of UTF-8, each at most 75 characters and never splitting a character, separated by
// CRLF + blank so that the header stays folded.
std::string encode_header_text(std::string_view text);

// One mailbox for From/To: `Name <address>` with the name quoted or encoded as needed. An address that is neither a
// plain local@domain nor one plain word without "@" (kept as written) is replaced by `fallback_address`; the
// original text becomes the display name when there is no name.
std::string format_mailbox(std::string_view name, std::string_view address, std::string_view fallback_address);

// The `filename` parameter of a Content-Disposition or Content-Type: a quoted ASCII name, or the RFC 2231 form
// filename*=utf-8''<percent-encoded bytes> for anything else.
std::string filename_parameter(std::string_view name);

// True when every byte is printable ASCII, TAB, CR or LF and no line exceeds 998 bytes: such text can travel as 7bit.
bool is_7bit_text(std::string_view text);

// Text with every line end (CRLF, CR or LF) made CRLF.
std::string to_crlf(std::string_view text);

}  // namespace calyvex::calendar_engine::writers
