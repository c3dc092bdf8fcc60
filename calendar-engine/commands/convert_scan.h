// The first stage of a convert run: the line scan of the input and the format's writer.

#pragma once

#include <expected>
#include <memory>

#include "calendar-engine/commands/convert_outcome.h"
#include "calendar-engine/commands/convert_run.h"
#include "calendar-engine/reader/calendar_file.h"
#include "calendar-engine/writers/format_writer.h"

namespace calyvex::calendar_engine::commands {

// What the run's items are written with: the format's writer, or none for a format whose sink builds its files itself
// (FormatSink::PstParts), which then answers for what it reads.
class FormatOutput {
  public:
    explicit FormatOutput(std::unique_ptr<writers::FormatWriter> writer) : writer_(std::move(writer)) {}

    // The writer, or nullptr for a sink of its own.
    writers::FormatWriter* writer() const { return writer_.get(); }
    writers::ItemNeeds needs() const;
    bool single_file() const;

  private:
    std::unique_ptr<writers::FormatWriter> writer_;
};

// The first stage: the input's summary, and once it is known to hold items, the output's writer.
struct ScannedInput {
    FileSummary summary;
    FormatOutput output;
};

// The scan of the input. A run ends here (answered, with its exit code as the error) on an input that cannot be
// read, one without items, or a writer whose module does not load.
std::expected<ScannedInput, int> scan_input(const ConvertRequest& request, const EngineLog& log,
                                            ConvertOutcome& outcome);

}  // namespace calyvex::calendar_engine::commands
