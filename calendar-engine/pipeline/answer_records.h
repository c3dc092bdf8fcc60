// The answers of convert and merge as records.

#pragma once

#include <string>
#include <vector>

#include "calendar-engine/records.h"

namespace calyvex::calendar_engine::pipeline {

// What a convert run answers.
struct ConversionResult {
    bool success = false;
    std::vector<std::string> converted_files;
    int total_items = 0;
    int total_converted = 0;
    int total_exported = 0;
    std::vector<std::string> errors;
    std::string message;
    std::string output_directory;
    bool resumed = false;
    std::string error;  // set on failure only
};

Record conversion_record(const ConversionResult& result);

// ConversionResult of a run that failed before it started: the usage and setup failures.
Record conversion_failure(const std::string& error);

// What a merge answers.
struct MergeResult {
    bool success = false;
    std::string merged_file;
    int total_messages = 0;
    int input_files = 0;
    std::vector<std::string> errors;
    std::string message;
    std::string error;  // set on failure only; written as Error and error
};

Record merge_record(const MergeResult& result);

// MergeResult of a command line that is wrong.
Record merge_failure(const std::string& error);

}  // namespace calyvex::calendar_engine::pipeline
