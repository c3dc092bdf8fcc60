#pragma once

#include <string>
#include <string_view>

namespace calyvex::calendar_engine::writers {

// Text made safe inside HTML element content and quoted attribute values: & < > " ' escaped.
std::string html_escape(std::string_view text);

// Text as HTML with line ends turned into <br>, every character escaped.
std::string html_paragraphs(std::string_view text);

// A relative URL for one path component: every byte outside A-Z a-z 0-9 - . _ ~ percent-encoded.
std::string percent_encode_component(std::string_view component);

}  // namespace calyvex::calendar_engine::writers
