// The table of writers a writer module offers the format table.

#pragma once

#include <memory>

#include "calendar-engine/writers/format_writer.h"

namespace calyvex::calendar_engine::writers {

// What a writer module (engine_modules.h) offers: a maker for each writer it holds, null for those it does not. The
// format table chooses the maker, so a module knows no format by its name.
struct WriterModule {
    using Make = std::unique_ptr<FormatWriter> (*)();
    Make pdf = nullptr;
    Make pdf_per_folder = nullptr;  // one document per input file
    Make png = nullptr;
    Make msg = nullptr;
};

}  // namespace calyvex::calendar_engine::writers
