#pragma once

#include <optional>
#include <string>

#include "framework/result.h"

namespace calyvex::mail {

// The parts of an absolute URL as the WHATWG URL Standard reads them (scheme lower-cased; tabs and line breaks
// removed, leading and trailing C0 controls and blanks trimmed).
struct ParsedUrl {
    std::string scheme;
    std::optional<std::string> host;  // present when the URL has an authority ("//"), possibly empty
    std::optional<std::uint16_t> port;
    std::string path;
    std::optional<std::string> query;     // without its "?"
    std::optional<std::string> fragment;  // without its "#"
};

// Reads `text` as an absolute URL. Failures are the reader's descriptions: "relative URL without a base",
// "empty host", "invalid port number", "invalid IPv6 address", "invalid domain character".
framework::Result<ParsedUrl> read_url(const std::string& text);

}  // namespace calyvex::mail
