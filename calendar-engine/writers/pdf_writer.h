// The PDF writers: one document per item, or one per folder.

#pragma once

#include <memory>

#include "calendar-engine/writers/format_writer.h"

namespace calyvex::calendar_engine::writers {

// PDF: one A4 document per item, its title the subject, its text selectable.
std::unique_ptr<FormatWriter> make_pdf_writer();

// PDF with one document per folder: each item starts a new page and has an outline entry; the title is the
// folder's DisplayName. A partial document cannot be continued, so a resumed run starts it again.
std::unique_ptr<FormatWriter> make_single_pdf_writer();

}  // namespace calyvex::calendar_engine::writers
