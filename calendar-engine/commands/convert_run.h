// A convert run as the plan of its stages, from the request its command line gave.

#pragma once

#include <string>

#include "calendar-engine/commands/command.h"
#include "calendar-engine/pipeline/run_options.h"
#include "calendar-engine/writers/format_writer.h"

namespace calyvex::calendar_engine::commands {

// A convert command line once its arguments and options have been read.
struct ConvertRequest {
    std::string input_path;
    std::string format;  // upper-case
    const writers::FormatEntry* entry = nullptr;
    std::string output_directory;
    std::string item_id;
    std::string pause_path;
    pipeline::ConvertOptions options;
};

// Runs the conversion: selection, the pause file, progress lines, checkpoints, the outputs under temporary names, and
// the ConversionResult on stdout. Gives the exit code.
int run_conversion(const ConvertRequest& request, const RunContext& context);

}  // namespace calyvex::calendar_engine::commands
