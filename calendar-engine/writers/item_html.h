// An item's fields as an HTML page that can run no script and load nothing.

#pragma once

#include <string>
#include <string_view>

#include "calendar-engine/item_model.h"

namespace calyvex::calendar_engine::writers {

// The item's fields as HTML, every text escaped: the subject as a heading, then the lines of its plain-text view.
// The item's own HTML body is never part of it: it is untrusted.
std::string item_fields_html(const CalendarItem& item);

// A whole UTF-8 page that cannot run script or load anything: the CSP meta, a title and the body given.
std::string html_document(std::string_view title, std::string_view body_html);

}  // namespace calyvex::calendar_engine::writers
