#pragma once

#include <libical/ical.h>

#include <string_view>

namespace calyvex::calendar_engine {

// Parses one component's text with libical, as icalparser_parse_string does, but hands the parser its lines in time
// linear in their length: libical's own string reader searches the rest of a line again for every 80-byte piece, which
// takes seconds on one 10 MB line. The caller frees the result; nullptr when libical reads nothing.
icalcomponent* parse_component_text(std::string_view text);

}  // namespace calyvex::calendar_engine
