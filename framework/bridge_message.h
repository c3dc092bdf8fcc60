#pragma once

// The message a page posts through the bridge, and its reading.

#include <string>

#include "framework/command.h"
#include "framework/result.h"

namespace calyvex::framework {

// One call as the page script posts it: {"cmd": name, "args": value} or {"cmd": name, "bytes": base64}.
struct BridgeRequest {
    std::string name;
    CallBody body;
};

// Reads the text that the page script posted; an error names what is wrong with it.
Result<BridgeRequest> read_bridge_request(const std::string& text);

// The reply text that the page script reads: {"ok":true,"value":...} or {"ok":false,"error":...}. Text that is not
// valid UTF-8 is replaced, never refused.
std::string bridge_reply_text(bool ok, const Json& value);

// Standard base64 (RFC 4648, with padding) to bytes; an error for any other character or a wrong length.
Result<std::vector<std::uint8_t>> decode_base64(const std::string& text);

}  // namespace calyvex::framework
