// The ICS writer: one calendar with the zones its items use.

#pragma once

#include <memory>

#include "calendar-engine/writers/format_writer.h"

namespace calyvex::calendar_engine::writers {

// ICS: one VCALENDAR with the VTIMEZONEs in use and each selected item as libical serialises it.
std::unique_ptr<FormatWriter> make_ics_writer();

}  // namespace calyvex::calendar_engine::writers
