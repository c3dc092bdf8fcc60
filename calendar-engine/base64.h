// Base64 in both directions, as the calendar's inline attachments and the engine's outputs carry it.

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace calyvex::calendar_engine {

// Decodes standard base64 (RFC 4648). Blanks and line ends are skipped and missing padding is accepted; any other
// character outside the alphabet, misplaced padding or a dangling single character gives nothing.
std::optional<std::string> decode_base64(std::string_view text);

// Standard base64, padded, without line breaks.
std::string encode_base64(std::string_view bytes);

}  // namespace calyvex::calendar_engine
