// Whether a saved attachment would run or render in a browser that opens it.

#pragma once

#include <string>
#include <string_view>

#include "calendar-engine/item_model.h"

namespace calyvex::calendar_engine::writers {

// True when a browser that opens the saved file would run it or render it as a document (HTML, XHTML, SVG, XML,
// XSLT or script): by its media type, by the extension of its name (which is what decides for a file
// opened from disk), or by its bytes, which begin with markup a browser sniffs as a document.
bool browser_would_render(const Attachment& attachment, std::string_view name, std::string_view bytes);

// The name under which an HTML export saves a carried attachment: its own, or, for one that a browser would render,
// the same with ".txt" added (cut to fit one name), so that following its link shows the text and runs nothing.
std::string passive_file_name(const Attachment& attachment, std::string_view name, std::string_view bytes);

}  // namespace calyvex::calendar_engine::writers
