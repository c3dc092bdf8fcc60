// The HTML writer: one page per item and an index of them.

#pragma once

#include <memory>

#include "calendar-engine/writers/format_writer.h"

namespace calyvex::calendar_engine::writers {

// HTML: one page per item and an index linking them; every text escaped, no script, carried attachments saved in
// "<item file stem>_files/" beside the page.
std::unique_ptr<FormatWriter> make_html_writer();

}  // namespace calyvex::calendar_engine::writers
