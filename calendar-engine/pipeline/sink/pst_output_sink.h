// The sink of the personal-folders output: one file, or parts of a limited size, each under a
// temporary name until the run completes.

#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "calendar-engine/pipeline/sink/output_sink.h"

namespace calyvex::calendar_engine::pipeline {

// The sink of PST output: one personal-folders file, or with a `part_limit` in bytes one file per part, each
// complete and valid on its own. Every part stays under a temporary name until the last item is written, so a killed
// run leaves no file under a final name; a resumed run starts again from the first item, since a finished part
// cannot be continued.
std::unique_ptr<OutputSink> make_pst_sink(const SinkSettings& settings, std::optional<std::uint64_t> part_limit);

}  // namespace calyvex::calendar_engine::pipeline
