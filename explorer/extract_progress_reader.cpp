/*
 * Builds the line handler for one extraction's standard-error stream. Each line that is valid
 * UTF-8 is sorted by its prefix: a progress line is sent only after every item the shared batcher
 * already holds, and an item line is handed to that batcher. The returned lambda owns both the
 * batcher pointer and the extraction id, so they live as long as the handler does.
 */
#include "explorer/extract_progress_reader.h"

#include "engine/json_text.h"
#include "engine/progress_line.h"
#include "explorer/item_batches.h"
#include "platform/utf8.h"

namespace calyvex::explorer {
namespace {

constexpr std::string_view PROGRESS_PREFIX = "PROGRESS:";
constexpr std::string_view ITEM_PREFIX = "ITEM:";

}  // namespace

platform::LineHandler extract_progress_reader(std::shared_ptr<ItemBatches> batches, std::string extraction_id) {
    return [batches = std::move(batches), extraction_id = std::move(extraction_id)](std::string_view line) {
        if (!platform::is_valid_utf8(line)) {
            return false;
        }
        if (line.starts_with(PROGRESS_PREFIX)) {
            if (auto progress = engine::read_progress_line(line)) {
                batches->send_after_items("extract-progress", {{"extractionId", extraction_id},
                                                               {"current", progress->current},
                                                               {"total", progress->total},
                                                               {"message", progress->message}});
            }
            // A "PROGRESS:" line that does not parse still answers true here, so it is dropped
            // rather than tried as an item.
            return true;
        }
        if (line.starts_with(ITEM_PREFIX)) {
            if (auto item = engine::read_json_text(line.substr(ITEM_PREFIX.size()))) {
                // The whole line's length, prefix included, counts toward the batch's byte limit.
                batches->add(std::move(*item), line.size());
            }
        }
        return true;
    };
}

}  // namespace calyvex::explorer
