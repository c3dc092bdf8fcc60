// Writes a convert run's answer on stdout as a stream, the list of its files read as it goes.

#pragma once

#include <functional>
#include <string>

#include "calendar-engine/pipeline/answer_records.h"
#include "calendar-engine/pipeline/run_context.h"

namespace calyvex::calendar_engine::pipeline {

// Writes the ConversionResult on stdout as one compact line, with ConvertedFiles taken from `files` (which calls its
// visitor once per path, in order) instead of `result.converted_files`, so that a run of many files never holds the
// whole answer in memory. The bytes equal compact(conversion_record(...)) with those paths. False when stdout is gone.
bool write_conversion_answer(const RunContext& context, const ConversionResult& result,
                             const std::function<void(const std::function<void(const std::string&)>&)>& files);

}  // namespace calyvex::calendar_engine::pipeline
