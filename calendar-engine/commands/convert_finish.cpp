#include "calendar-engine/commands/convert_finish.h"

namespace calyvex::calendar_engine::commands {

int ConvertFinish::after_loop(const LoopEnd& end, ItemLoop& loop) {
    pipeline::OutputSink& sink = output_.sink();
    if (end.stream_closed) {
        // The shell went away, and with it the run's owner. The last checkpoint stays as it stands, as after a kill:
        // one written now could land after a newer run of the same input has finished and removed its own, and
        // would offer a finished job again.
        sink.stop();
        log_.warn("Standard error closed; conversion stopped");
        return 1;
    }
    if (!end.read || !end.write_error.empty()) {
        if (auto saved = output_.save_checkpoint(loop.done_items()); !saved) {
            log_.warn(saved.error());
        }
        sink.stop();
        return outcome_.fail(end.read ? end.write_error : end.read.error());
    }
    if (loop.converted() == 0) {
        return outcome_.fail("No item could be converted");
    }
    if (auto saved = output_.save_checkpoint(loop.done_items()); !saved) {
        sink.stop();
        return outcome_.fail(saved.error());
    }
    if (output_.format().single_file() && !loop.progress().finishing()) {
        sink.stop();
        return 1;
    }
    if (auto published = output_.publish(loop.done_items(), loop.converted()); !published) {
        return outcome_.fail(published.error());
    }
    return complete(loop.converted());
}

int ConvertFinish::after_publication(const pipeline::Checkpoint& found) {
    if (auto published = output_.sink().publish(found.publishing->names); !published) {
        return outcome_.fail(published.error());
    }
    outcome_.result().resumed = true;
    outcome_.notes().push_back("resumed after its last item");
    return complete(static_cast<int>(found.publishing->converted));
}

int ConvertFinish::complete(int converted) {
    output_.forget_checkpoint();
    return outcome_.converted(converted);
}

}  // namespace calyvex::calendar_engine::commands
