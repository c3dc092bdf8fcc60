// The output stage of a convert run: the locks, the writer's settings, the sink and the
// checkpoints written of it.

#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "calendar-engine/commands/convert_outcome.h"
#include "calendar-engine/commands/convert_run.h"
#include "calendar-engine/commands/convert_scan.h"
#include "calendar-engine/commands/convert_select.h"
#include "calendar-engine/pipeline/checkpoint.h"
#include "calendar-engine/pipeline/checkpoint_lock.h"
#include "calendar-engine/pipeline/checkpoint_writer.h"
#include "calendar-engine/pipeline/sink/output_sink.h"
#include "calendar-engine/pipeline/writing_pass.h"

namespace calyvex::calendar_engine::commands {

// The third stage: where the run's output goes and how far an earlier run of it got. It holds the checkpoint's lock,
// the writer and its settings, the file's zones, the sink, and the checkpoints the run writes of them.
class RunOutput {
  public:
    // Takes the input's identity, the output folder and the checkpoint's lock, and makes the sink. A run ends here
    // (answered) when any of them fails.
    static std::expected<std::unique_ptr<RunOutput>, int> make(const ConvertRequest& request, ScannedInput& scanned,
                                                               const RunSelection& chosen, const EngineLog& log,
                                                               ConvertOutcome& outcome);

    // Removes what a killed run of this output left and reads its checkpoint.
    pipeline::ResumeRequest look_for_checkpoint(bool resume_requested, bool save_attachments_separately);

    pipeline::OutputSink& sink() { return *sink_; }
    const FormatOutput& format() const { return format_; }
    const writers::WriteSettings& settings() const { return settings_; }
    pipeline::ZoneTexts& zones() { return *zones_; }
    const std::filesystem::path& checkpoint_path() const { return checkpoint_path_; }
    // The input as the scan found it: every later pass must read it unchanged.
    const std::optional<FileIdentity>& input_identity() const { return input_identity_; }
    std::filesystem::path attachments_folder() const { return output_folder_ / (stem_ + "_attachments"); }
    // Separately saved attachments that an interrupted run of this output saved already are found by their bytes.
    bool reuse_attachments() const { return reuse_attachments_; }

    // What the sink calls during one long write to look at the pause file; the item loop sets it.
    void look_for_pause_with(std::function<void()> look) { look_for_pause_ = std::move(look); }
    // What a writer calls while it makes one long item; the item loop sets it.
    void report_item_progress_with(std::function<void()> report) { settings_.item_progress = std::move(report); }

    // Checkpoints of the output as it stands, with `next_index` the first item not yet done. Each makes the output
    // durable first; a checkpoint file that cannot be written is only logged.
    std::expected<void, std::string> save_checkpoint(std::int64_t next_index);
    // The regular checkpoint during the loop: handed to the background writer when the sink allows it.
    std::expected<void, std::string> save_regular_checkpoint(std::int64_t next_index);
    // A single-file output's regular checkpoints are written on a thread of their own from here on.
    void write_checkpoints_in_the_background();
    // Waits for the background writer's checkpoints, so that none lands after a later one or after the output closed.
    std::expected<void, std::string> wait_for_background_checkpoints();
    // The run's end as a resume sees it: every output synced and its final names in the checkpoint, then the renames.
    std::expected<void, std::string> publish(std::int64_t done_items, int converted);
    // The run is complete: its checkpoint, and what the sink kept for a resume, go.
    void forget_checkpoint();

  private:
    RunOutput(const EngineLog& log, FormatOutput format) : log_(log), format_(std::move(format)) {}

    const EngineLog& log_;
    // Writes a checkpoint file, noting a failure in the answer once.
    void write_checkpoint_file(const pipeline::Checkpoint& checkpoint);
    // The checkpoint file now at the path is this run's own.
    void remember_checkpoint_file();
    void note_checkpoint_failure(const std::string& error);

    // Destroyed last: the locks go once the run has answered and nothing of it touches the output or the checkpoint
    // any more.
    std::vector<pipeline::CheckpointLock> locks_;
    ConvertOutcome* outcome_ = nullptr;
    FormatOutput format_;
    writers::WriteSettings settings_;
    std::unique_ptr<pipeline::ZoneTexts> zones_;
    std::function<void()> look_for_pause_;
    std::unique_ptr<pipeline::OutputSink> sink_;
    // Declared after the sink: it is stopped before the output it flushes is closed.
    std::unique_ptr<pipeline::CheckpointWriter> background_checkpoints_;
    std::filesystem::path output_folder_;
    std::string stem_;
    std::filesystem::path checkpoint_path_;
    pipeline::Checkpoint identity_;
    std::optional<FileIdentity> input_identity_;
    // The last checkpoint file this run wrote (or adopted), while it is the one at the path.
    std::optional<FileIdentity> own_checkpoint_;
    bool checkpoint_failure_noted_ = false;
    bool reuse_attachments_ = false;
};

}  // namespace calyvex::calendar_engine::commands
