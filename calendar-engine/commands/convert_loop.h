// The item loop of a convert run: reading, building on workers and writing each chosen item in
// order, with the pause file and the checkpoints between items.

#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "calendar-engine/commands/convert_outcome.h"
#include "calendar-engine/commands/convert_output.h"
#include "calendar-engine/commands/convert_run.h"
#include "calendar-engine/commands/convert_select.h"
#include "calendar-engine/pipeline/run_progress.h"
#include "calendar-engine/pipeline/writing_pass.h"

namespace calyvex::calendar_engine::commands {

struct ItemTask;
struct WorkerState;

// How the item loop ended.
struct LoopEnd {
    std::expected<void, std::string> read;  // the reading of the input
    std::string write_error;                // the first failed write or checkpoint, "" for none
    bool stream_closed = false;             // standard error went away: the shell, and with it the run's owner
};

// The fourth stage, the one item loop of every format: the reading thread walks the file and hands each chosen item
// to a pool of workers, which read and build it; the run's thread writes the items in input order, looking at the
// pause file before each one, and writes a checkpoint when the sink says one is due.
class ItemLoop {
  public:
    ItemLoop(const ConvertRequest& request, const RunContext& context, const RunSelection& chosen, RunOutput& output,
             ConvertOutcome& outcome);
    ~ItemLoop();
    ItemLoop(const ItemLoop&) = delete;
    ItemLoop& operator=(const ItemLoop&) = delete;

    // Prints the first progress line; false when standard error is gone.
    bool start(std::int64_t next);
    LoopEnd run(std::int64_t next);

    pipeline::RunProgress& progress() { return *progress_; }
    int converted() const { return converted_; }
    std::int64_t done_items() const { return done_items_; }

  private:
    // A worker's part of an item: reads it and prepares it for its writer, and builds its bytes when the writer
    // allows that off the run's thread.
    void build(ItemTask& task, WorkerState& state) const;
    // The run's part, in order: the pause file, the errors, the separately saved attachments, the sink, the
    // checkpoint and the progress line. False ends the loop.
    bool write(ItemTask& task);
    // Holds the run while the pause file exists, its checkpoint saved first so that a run killed while paused goes
    // on from `done`. False when standard error is gone.
    bool hold_while_paused(int done);
    // The sink's look during one long write: the same hold, with the items done so far.
    void look_for_pause_inside_write();

    const ConvertRequest& request_;
    const RunContext& context_;
    const RunSelection& chosen_;
    RunOutput& output_;
    ConvertOutcome& outcome_;
    writers::ItemNeeds needs_;
    ItemReadNeeds reading_;
    bool bytes_on_workers_ = false;
    std::unique_ptr<pipeline::RunProgress> progress_;
    LoopEnd end_;
    int converted_ = 0;
    std::atomic<std::int64_t> done_items_ = 0;  // read by the workers for their progress lines
    int since_checkpoint_ = 0;
    std::chrono::steady_clock::time_point last_checkpoint_;
};

}  // namespace calyvex::calendar_engine::commands
