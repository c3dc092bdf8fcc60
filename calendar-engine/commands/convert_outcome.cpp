/*
 * Collects a convert run's ConversionResult and writes it as the run's one answer. Stages fill
 * result() and notes(), name the sink whose files are listed, and end through fail, succeed or
 * converted, which all finish in answer_now.
 */
#include "calendar-engine/commands/convert_outcome.h"

#include <functional>

#include "calendar-engine/pipeline/convert_answer.h"

namespace calyvex::calendar_engine::commands {
namespace {

std::string items_text(int count) {
    return count == 1 ? "1 item" : std::to_string(count) + " items";
}

}  // namespace

ConvertOutcome::ConvertOutcome(const std::string& output_directory, const std::string& format,
                               const RunContext& context)
    : context_(context), format_(format) {
    result_.output_directory = output_directory;
}

int ConvertOutcome::answer_now(int exit_code) {
    // Exported files are the sink's files plus the attachments saved separately; with no sink yet,
    // only the attachments count.
    result_.total_exported = static_cast<int>(sink_ ? sink_->file_count() : 0) + attachments_saved_;
    auto files = [&](const std::function<void(const std::string&)>& visit) {
        if (sink_) {
            sink_->for_each_file(visit);
        }
    };
    // An answer that cannot be written turns any exit code into 1.
    return pipeline::write_conversion_answer(context_, result_, files) ? exit_code : 1;
}

int ConvertOutcome::fail(const std::string& error) {
    context_.log.error(error);
    result_.success = false;
    result_.error = error;
    result_.errors.push_back(error);
    return answer_now(1);
}

int ConvertOutcome::succeed(const std::string& message) {
    result_.success = true;
    result_.message = message;
    // Each note is appended in parentheses, as in "Converted 3 items to MBOX (note)"; the log line
    // keeps the bare message.
    for (const auto& note : notes_) {
        result_.message += " (" + note + ")";
    }
    context_.log.info(message + " in " + timer_.elapsed_text() +
                      (result_.errors.empty() ? "" : ", with " + std::to_string(result_.errors.size()) + " errors"));
    return answer_now(0);
}

int ConvertOutcome::converted(int items) {
    result_.total_converted = items;
    return succeed("Converted " + items_text(items) + " to " + format_);
}

}  // namespace calyvex::calendar_engine::commands
