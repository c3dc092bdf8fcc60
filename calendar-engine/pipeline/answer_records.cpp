/*
 * Turns convert and merge results into answer records with fixed keys. Each failure helper fills a
 * default, unsuccessful result with only the error and passes it through the same record builder,
 * so failures and successes share one shape.
 */
#include "calendar-engine/pipeline/answer_records.h"

namespace calyvex::calendar_engine::pipeline {

Record conversion_record(const ConversionResult& result) {
    Record record;
    record["Success"] = result.success;
    // Needs both success and at least one error; a failed run with errors reports HasErrors but
    // not PartialSuccess.
    record["PartialSuccess"] = result.success && !result.errors.empty();
    record["HasErrors"] = !result.errors.empty();
    record["ConvertedFiles"] = result.converted_files;
    record["TotalItems"] = result.total_items;
    record["TotalConverted"] = result.total_converted;
    record["TotalExported"] = result.total_exported;
    record["Errors"] = result.errors;
    // Message is emptied on failure, and Error is present only then.
    record["Message"] = result.success ? result.message : std::string();
    record["OutputDirectory"] = result.output_directory;
    record["Resumed"] = result.resumed;
    if (!result.success) {
        record["Error"] = result.error;
    }
    return record;
}

Record conversion_failure(const std::string& error) {
    ConversionResult result;
    result.error = error;
    result.errors.push_back(error);
    return conversion_record(result);
}

Record merge_record(const MergeResult& result) {
    Record record;
    record["Success"] = result.success;
    record["MergedFile"] = result.merged_file;
    record["TotalMessages"] = result.total_messages;
    record["InputFiles"] = result.input_files;
    record["Errors"] = result.errors;
    record["Message"] = result.success ? result.message : std::string();
    if (!result.success) {
        record["Error"] = result.error;
        // A failed merge carries its error under both spellings of the key.
        record["error"] = result.error;
    }
    return record;
}

Record merge_failure(const std::string& error) {
    MergeResult result;
    result.error = error;
    return merge_record(result);
}

}  // namespace calyvex::calendar_engine::pipeline
