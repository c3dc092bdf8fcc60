// The last stage of a convert run: it keeps the checkpoint of a stopped run, or publishes the
// output of a complete one and answers.

#pragma once

#include "calendar-engine/commands/convert_loop.h"
#include "calendar-engine/commands/convert_outcome.h"
#include "calendar-engine/commands/convert_output.h"

namespace calyvex::calendar_engine::commands {

// The last stage: a run that stopped keeps its checkpoint for a resume; a complete one publishes its output under its
// final names, removes its checkpoint and answers.
class ConvertFinish {
  public:
    ConvertFinish(RunOutput& output, ConvertOutcome& outcome, const EngineLog& log)
        : output_(output), outcome_(outcome), log_(log) {}

    // The end of the item loop. Gives the exit code.
    int after_loop(const LoopEnd& end, ItemLoop& loop);
    // A resume of a run killed at its end, between recording its final names and removing its checkpoint: the
    // renames it did not make are made, and nothing is converted again.
    int after_publication(const pipeline::Checkpoint& found);

  private:
    // A completed run needs its checkpoint no more, even with per-item errors, which a resume would not mend.
    int complete(int converted);

    RunOutput& output_;
    ConvertOutcome& outcome_;
    const EngineLog& log_;
};

}  // namespace calyvex::calendar_engine::commands
