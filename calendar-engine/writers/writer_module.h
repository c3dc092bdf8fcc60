#pragma once

#include <memory>
#include <string_view>

#include "calendar-engine/writers/format_writer.h"

namespace calyvex::calendar_engine::writers {

// What a writer module (engine_modules.h) offers: the writer of a format it holds, or nullptr for any other.
struct WriterModule {
    std::unique_ptr<FormatWriter> (*make)(std::string_view format, bool per_folder);
};

}  // namespace calyvex::calendar_engine::writers
