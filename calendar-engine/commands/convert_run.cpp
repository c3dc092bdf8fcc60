/*
 * Drives one convert run through its stages in order: scan, selection, output setup, checkpoint
 * lookup, sink open, item loop and finish. Every stage writes its answer into the shared
 * ConvertOutcome. When a stage ends the run, it hands back the exit code as the error of its
 * std::expected, and that code is returned unchanged. A matching checkpoint found mid-publication
 * is finished directly, with no new sink opened and no loop run.
 */
#include "calendar-engine/commands/convert_run.h"

#include "calendar-engine/commands/convert_finish.h"
#include "calendar-engine/commands/convert_loop.h"
#include "calendar-engine/commands/convert_outcome.h"
#include "calendar-engine/commands/convert_output.h"
#include "calendar-engine/commands/convert_scan.h"
#include "calendar-engine/commands/convert_select.h"
#include "calendar-engine/text.h"

namespace calyvex::calendar_engine::commands {

// The run as the plan of its stages. Each stage that can end the run answers itself and gives its exit code.
int run_conversion(const ConvertRequest& request, const RunContext& context) {
    const EngineLog& log = context.log;
    ConvertOutcome outcome(request.output_directory, request.format, context);
    log.info("convert " + clean_text(request.input_path) + " to " + request.format);
    // Unknown flags only produce warnings; they never end the run.
    for (const auto& flag : request.options.unknown_flags) {
        log.warn("Ignored unknown option " + clean_text(flag));
    }

    auto scanned = scan_input(request, log, outcome);
    if (!scanned) {
        return scanned.error();
    }
    const auto chosen = select_items(request, *scanned, log, outcome);
    if (!chosen) {
        return chosen.error();
    }
    auto output = RunOutput::make(request, *scanned, *chosen, log, outcome);
    if (!output) {
        return output.error();
    }
    // The reference points into the object owned by `output`, so it stays valid until this
    // function returns.
    RunOutput& run_output = **output;
    ConvertFinish finish(run_output, outcome, log);

    const pipeline::ResumeRequest resume =
        run_output.look_for_checkpoint(request.options.resume, request.options.save_attachments_separately);
    // adopt() comes last in the chain, so it is tried only for a matching checkpoint that was
    // publishing. If adopt fails, the run falls through to a normal open.
    if (resume.requested && resume.matches && resume.found->publishing && run_output.sink().adopt(*resume.found)) {
        return finish.after_publication(*resume.found);
    }
    const auto next = run_output.sink().open(resume, outcome.notes());
    if (!next) {
        return outcome.fail(next.error());
    }
    outcome.result().resumed = run_output.sink().resumed();
    // The checkpoint is saved at the opened position before the loop starts.
    if (auto saved = run_output.save_checkpoint(*next); !saved) {
        return outcome.fail(saved.error());
    }

    ItemLoop loop(request, context, *chosen, run_output, outcome);
    // On a failed start the sink is stopped and 1 is returned directly, without going through
    // outcome.
    if (!loop.start(*next)) {
        run_output.sink().stop();
        return 1;
    }
    const LoopEnd end = loop.run(*next);
    return finish.after_loop(end, loop);
}

}  // namespace calyvex::calendar_engine::commands
