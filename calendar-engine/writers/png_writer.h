// The PNG writer: one image per item.

#pragma once

#include <memory>

#include "calendar-engine/writers/format_writer.h"

namespace calyvex::calendar_engine::writers {

// PNG: one image per item, the PDF page's layout 794 px wide on white, as high as its content up to 32 767 px;
// longer content ends with the line "(truncated)".
std::unique_ptr<FormatWriter> make_png_writer();

}  // namespace calyvex::calendar_engine::writers
