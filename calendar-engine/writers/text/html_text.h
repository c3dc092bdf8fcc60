// Escaping text for HTML pages.

#pragma once

#include <string>
#include <string_view>

namespace calyvex::calendar_engine::writers {

// Text made safe inside HTML element content and quoted attribute values: & < > " ' escaped.
std::string html_escape(std::string_view text);

// Text as HTML with line ends turned into <br>, every character escaped.
std::string html_paragraphs(std::string_view text);

}  // namespace calyvex::calendar_engine::writers
