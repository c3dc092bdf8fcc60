// The answer of a convert run, built up by its stages, through which every ending answers
// exactly once.

#pragma once

#include <string>
#include <vector>

#include "calendar-engine/commands/command.h"
#include "calendar-engine/commands/run_timer.h"
#include "calendar-engine/pipeline/answer_records.h"
#include "calendar-engine/pipeline/sink/output_sink.h"

namespace calyvex::calendar_engine::commands {

// What a convert run answers, built up by its stages: the ConversionResult, the notes for its Message, and the files
// of the sink once one is open. Every way a run ends goes through here, so it answers exactly once.
class ConvertOutcome {
  public:
    ConvertOutcome(const std::string& output_directory, const std::string& format, const RunContext& context);

    pipeline::ConversionResult& result() { return result_; }
    std::vector<std::string>& notes() { return notes_; }
    // The sink whose files the answer lists; it outlives the answer.
    void list_files_of(pipeline::OutputSink& sink) { sink_ = &sink; }
    void count_saved_attachments(int saved) { attachments_saved_ += saved; }

    // The run failed: the error is logged and answered. Gives the exit code.
    int fail(const std::string& error);
    // The run ended well with this message and its notes. Gives the exit code.
    int succeed(const std::string& message);
    // Every item is written and published: "Converted <n> items to <FORMAT>".
    int converted(int items);

  private:
    int answer_now(int exit_code);

    const RunContext& context_;
    std::string format_;
    RunTimer timer_;
    pipeline::ConversionResult result_;
    std::vector<std::string> notes_;
    pipeline::OutputSink* sink_ = nullptr;
    int attachments_saved_ = 0;
};

}  // namespace calyvex::calendar_engine::commands
