/*
 * Reads the input's summary and, only when it holds items, builds the format's writer.
 * FormatOutput falls back to the PST item needs and to single-file output when a format has no
 * writer.
 */
#include "calendar-engine/commands/convert_scan.h"

#include "calendar-engine/writers/pst_writer.h"

namespace calyvex::calendar_engine::commands {

writers::ItemNeeds FormatOutput::needs() const {
    return writer_ ? writer_->needs() : writers::PST_ITEM_NEEDS;
}

bool FormatOutput::single_file() const {
    return !writer_ || writer_->single_file();
}

std::expected<ScannedInput, int> scan_input(const ConvertRequest& request, const EngineLog& log,
                                            ConvertOutcome& outcome) {
    auto summary = scan_calendar(request.input_path, true, log);
    if (!summary) {
        return std::unexpected(outcome.fail(summary.error()));
    }
    // An empty input is a success answer, reached before any writer is made.
    if (summary->item_count == 0) {
        return std::unexpected(outcome.succeed("No items to convert"));
    }
    std::unique_ptr<writers::FormatWriter> writer;
    // Only FormatSink::Writer formats get a writer here; the others leave it null.
    if (request.entry->sink == writers::FormatSink::Writer) {
        auto made = request.entry->make(request.options.format_flags);
        if (!made) {
            return std::unexpected(outcome.fail(made.error()));
        }
        writer = std::move(*made);
    }
    return ScannedInput{std::move(*summary), FormatOutput(std::move(writer))};
}

}  // namespace calyvex::calendar_engine::commands
