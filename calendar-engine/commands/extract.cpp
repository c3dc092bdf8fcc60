/*
 * Scans the file, then streams every item through read_items, in file order. Each record goes to
 * stderr as an ITEM line and is also kept in a MessageSpool. PROGRESS lines are throttled between
 * them, and one final PROGRESS line follows the read. Then stdout gets one JSON object whose
 * Messages array is the spool's records and whose TotalMessages is the count read.
 */
#include "calendar-engine/commands/extract.h"

#include <chrono>

#include "calendar-engine/commands/message_spool.h"
#include "calendar-engine/commands/run_timer.h"
#include "calendar-engine/output.h"
#include "calendar-engine/reader/calendar_file.h"
#include "calendar-engine/text.h"

namespace calyvex::calendar_engine::commands {
namespace {

// About ten progress lines a second keep the interface current without flooding the shell's reader.
constexpr auto PROGRESS_INTERVAL = std::chrono::milliseconds(100);

// For done 3 and total 10 this gives "PROGRESS:3:10:Reading items".
std::string progress_line(int done, int total) {
    return "PROGRESS:" + std::to_string(done) + ":" + std::to_string(total) + ":Reading items";
}

}  // namespace

int run_extract(std::span<const std::string> arguments, const RunContext& context) {
    const RunTimer timer;
    const std::string& path = arguments[0];
    const std::string& folder_id = arguments[1];
    context.log.info("extract " + path);
    auto summary = scan_calendar(path, true, context.log);
    if (!summary) {
        context.log.error(summary.error());
        return answer(context, extract_failure(summary.error()), 1, "");
    }
    // The file has a single folder with id "0", so any other id fails with exit 1. The id is
    // passed through clean_text before it goes into the message.
    if (folder_id != "0") {
        const std::string error = "Folder not found: " + clean_text(folder_id);
        context.log.error(error);
        return answer(context, extract_failure(error), 1, "");
    }

    const int total = summary->item_count;
    MessageSpool spool;
    int done = 0;
    bool stream_closed = false;
    bool spool_failed = false;
    auto last_progress = std::chrono::steady_clock::now();
    // Returning false from the callback stops the read; the two flags record why, so the code
    // after it can tell a closed stream from a spool failure.
    auto read = read_items(path, *summary, context.log, [&](CalendarItem&& item) {
        const std::string record = compact(message_item(item));
        if (!write_line(context.stderr_fd, "ITEM:" + record)) {
            stream_closed = true;
            return false;
        }
        if (!spool.append(record)) {
            spool_failed = true;
            return false;
        }
        ++done;
        const auto now = std::chrono::steady_clock::now();
        // done < total leaves out the throttled line for the last item, because the line written
        // after the read always reports done of total.
        if (now - last_progress >= PROGRESS_INTERVAL && done < total) {
            last_progress = now;
            if (!write_line(context.stderr_fd, progress_line(done, total))) {
                stream_closed = true;
                return false;
            }
        }
        return true;
    });
    // This is checked before the read's result, so a closed stderr ends with exit 1 and only a log
    // warning, with no failure answer.
    if (stream_closed) {
        context.log.warn("Standard error closed; extraction stopped after " + std::to_string(done) + " items");
        return 1;
    }
    if (!read || spool_failed) {
        // If the read itself succeeded, the stop came from the spool, so a fixed message replaces
        // the read's error.
        const std::string error = read ? std::string("Cannot keep the extracted items") : read.error();
        context.log.error(error);
        return answer(context, extract_failure(error), 1, "");
    }
    if (!write_line(context.stderr_fd, progress_line(done, total))) {
        return 1;
    }
    // A count that differs from the scan's is only warned about; TotalMessages reports the items
    // actually read.
    if (done != total) {
        context.log.warn("The file changed while it was read: " + std::to_string(done) + " of " +
                         std::to_string(total) + " items");
    }
    // The records go from the spool to stdout between the array's opening and closing text, and
    // any failed write makes the exit code 1.
    const bool written = write_all(context.stdout_fd, "{\"Messages\":[") && spool.write_to(context.stdout_fd) &&
                         write_all(context.stdout_fd, "],\"TotalMessages\":" + std::to_string(done) + "}\n");
    context.log.info("Extracted " + std::to_string(done) + " items in " + timer.elapsed_text());
    return written ? 0 : 1;
}

}  // namespace calyvex::calendar_engine::commands
