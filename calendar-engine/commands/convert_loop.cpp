#include "calendar-engine/commands/convert_loop.h"

#include <libical/ical.h>

#include <algorithm>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "calendar-engine/pipeline/item_problem.h"
#include "calendar-engine/pipeline/ordered_pool.h"

namespace calyvex::calendar_engine::commands {

// One chosen item on its way: read and prepared on a worker, written on the run's own thread.
struct ItemTask {
    ComponentBlock block;
    ItemKey key;
    std::size_t place = 0;
    CalendarItem item;
    std::optional<writers::ItemToWrite> prepared;
    std::vector<std::string> errors;   // the item's own, in the order they arose
    std::optional<std::string> bytes;  // built by the worker when the writer allows it
};

// What a worker reads items with: the run's one set of zones, so that each zone's changes are expanded once for the
// run, not once per worker.
struct WorkerState {
    TimeZones& zones;
};

namespace {

// Batches in flight between the reading thread and the workers: a few per worker, and never more than about this many
// bytes of their text, so that memory stays bounded by a few components.
constexpr std::size_t TASKS_PER_WORKER = 4;
constexpr std::size_t IN_FLIGHT_BYTES = 32u << 20;

// Items go to the workers in batches, since handing over a small item costs about as much as reading it. A batch
// holds up to this many items and bytes of text, and is smaller in a short run so that every worker gets some.
constexpr std::size_t BATCH_ITEMS = 32;
constexpr std::size_t BATCH_BYTES = 64u << 10;
constexpr std::size_t BATCHES_PER_WORKER = 8;

std::size_t batch_items(int items, unsigned workers) {
    const std::size_t share = static_cast<std::size_t>(items) / (std::max(1u, workers) * BATCHES_PER_WORKER);
    return std::clamp<std::size_t>(share, 1, BATCH_ITEMS);
}

// A run of a few items is done on its own thread: starting workers would cost more than they save.
constexpr int ITEMS_FOR_WORKERS = 64;

unsigned worker_count(int items) {
    return items < ITEMS_FOR_WORKERS ? 0 : std::max(1u, std::thread::hardware_concurrency());
}

// Items in file order, built on one worker and written one by one.
struct ItemBatch {
    std::vector<ItemTask> items;
    std::size_t bytes = 0;
};

}  // namespace

ItemLoop::ItemLoop(const ConvertRequest& request, const RunContext& context, const RunSelection& chosen,
                   RunOutput& output, ConvertOutcome& outcome)
    : request_(request), context_(context), chosen_(chosen), output_(output), outcome_(outcome) {
    output_.look_for_pause_with([this] { look_for_pause_inside_write(); });
    // An item that takes long to make (a description of many pages) repeats the count of the items done so far, so
    // that the run does not seem to stand still.
    output_.report_item_progress_with([this] {
        if (progress_) {
            progress_->converting(static_cast<int>(done_items_.load()));
        }
    });
}

ItemLoop::~ItemLoop() {
    output_.look_for_pause_with({});
    output_.report_item_progress_with({});
}

bool ItemLoop::start(std::int64_t next) {
    // libical fills its list of system zones on first use, without a lock; it is filled here, before any worker
    // looks a zone up (and before the first progress line). Loading one zone and expanding its changes are locked
    // inside libical.
    icaltimezone_get_builtin_timezones();
    progress_ =
        std::make_unique<pipeline::RunProgress>(context_.stderr_fd, outcome_.result().total_items, request_.pause_path);
    if (!progress_->starting()) {
        return false;
    }
    converted_ = static_cast<int>(next);
    done_items_ = next;
    if (output_.format().single_file()) {
        output_.write_checkpoints_in_the_background();
    }
    last_checkpoint_ = std::chrono::steady_clock::now();
    return true;
}

void ItemLoop::build(ItemTask& task, WorkerState& state) const {
    task.item = read_item_with_id(task.block, state.zones, task.key, reading_);
    if (!task.item.read_error.empty()) {
        return;
    }
    task.prepared.emplace(pipeline::prepare_item(task.item, task.block.raw, task.place + 1, task.errors));
    if (!chosen_.every_item) {
        const auto& overrides = chosen_.selection.overrides;
        if (auto found = overrides.find(chosen_.selection.items[task.place].file_index); found != overrides.end()) {
            for (const pipeline::FoldedOverride& folded : found->second) {
                CalendarItem override_item =
                    read_item_with_id(folded.block, state.zones, {folded.id, std::nullopt}, reading_);
                if (!override_item.read_error.empty()) {
                    task.errors.push_back(pipeline::item_problem(override_item, override_item.read_error));
                    continue;
                }
                task.prepared->overrides.push_back({std::move(override_item), folded.block.raw});
            }
        }
    }
    if (bytes_on_workers_) {
        if (!request_.options.carries_attachments()) {
            task.prepared->carried.clear();
            task.prepared->carried_bytes.clear();
        }
        task.bytes = output_.format().writer()->item(*task.prepared, output_.settings());
    }
}

bool ItemLoop::hold_while_paused(int done) {
    return progress_->hold_while_paused(done, [&] {
        if (auto saved = output_.save_checkpoint(done); !saved) {
            context_.log.warn(saved.error());
        }
    });
}

// The sink writes nothing while the run is held, and the checkpoint saved on the pause only records where its output
// stands (make_durable), so the hold touches nothing the interrupted write is using. Standard error gone while held
// means the shell is gone: the write is completed all the same, as harmless; the item loop then stops at the first
// progress line it cannot print, while the completion of the file goes on to its end.
void ItemLoop::look_for_pause_inside_write() {
    // Before the first progress line the run is only opening its output, and no pause counts yet.
    if (!progress_ || end_.stream_closed) {
        return;
    }
    if (!hold_while_paused(static_cast<int>(done_items_))) {
        end_.stream_closed = true;
    }
}

bool ItemLoop::write(ItemTask& task) {
    const std::size_t place = task.place;
    if (!hold_while_paused(static_cast<int>(place))) {
        end_.stream_closed = true;
        return false;
    }
    pipeline::ConversionResult& result = outcome_.result();
    if (!task.item.read_error.empty()) {
        result.errors.push_back(pipeline::item_problem(task.item, task.item.read_error));
    } else {
        writers::ItemToWrite& prepared = *task.prepared;
        for (auto& error : task.errors) {
            result.errors.push_back(std::move(error));
        }
        if (request_.options.save_attachments_separately) {
            outcome_.count_saved_attachments(pipeline::save_attachments_separately(
                output_.attachments_folder(), prepared, result.errors, output_.reuse_attachments()));
        }
        if (!request_.options.carries_attachments()) {
            prepared.carried.clear();
            prepared.carried_bytes.clear();
        }
        if (auto written = output_.sink().write(prepared, std::move(task.bytes)); !written) {
            end_.write_error = written.error();
            return false;
        }
        ++converted_;
    }
    done_items_ = static_cast<std::int64_t>(place + 1);
    ++since_checkpoint_;
    if (output_.sink().checkpoint_due(since_checkpoint_, std::chrono::steady_clock::now() - last_checkpoint_)) {
        if (auto saved = output_.save_regular_checkpoint(done_items_); !saved) {
            end_.write_error = saved.error();
            return false;
        }
        since_checkpoint_ = 0;
        last_checkpoint_ = std::chrono::steady_clock::now();
    }
    if (!progress_->converted(static_cast<int>(done_items_))) {
        end_.stream_closed = true;
        return false;
    }
    return true;
}

LoopEnd ItemLoop::run(std::int64_t next) {
    needs_ = output_.format().needs();
    // Separately saved attachments go to a folder named after the item's file stem, which its fields make.
    needs_.fields = needs_.fields || request_.options.save_attachments_separately;
    reading_ = pipeline::read_needs(needs_);
    // Attachments saved separately are saved before the item is built without them, on the run's thread.
    bytes_on_workers_ = needs_.parallel_items && !request_.options.save_attachments_separately;
    const int total_items = outcome_.result().total_items;
    const unsigned workers = worker_count(total_items);
    {
        pipeline::OrderedPool<ItemBatch, WorkerState> pool(
            workers, std::max(1u, workers) * TASKS_PER_WORKER, IN_FLIGHT_BYTES,
            [this] { return std::make_unique<WorkerState>(output_.zones().zones()); },
            [this](ItemBatch& batch, WorkerState& state) {
                for (auto& task : batch.items) {
                    build(task, state);
                }
            });
        const auto finish = [this](ItemBatch& batch) {
            for (auto& task : batch.items) {
                if (!write(task)) {
                    return false;
                }
            }
            return true;
        };
        const std::size_t per_batch = batch_items(total_items, workers);
        auto batch = std::make_unique<ItemBatch>();
        const auto submit_batch = [&] {
            const std::size_t bytes = batch->bytes;
            return pool.submit(std::exchange(batch, std::make_unique<ItemBatch>()), bytes, finish);
        };
        auto on_block = [&](ComponentBlock&& block, ItemKey key, std::size_t place) {
            batch->bytes += block.raw.size();
            ItemTask& task = batch->items.emplace_back();
            task.block = std::move(block);
            task.key = std::move(key);
            task.place = place;
            if (batch->items.size() < per_batch && batch->bytes < BATCH_BYTES) {
                return true;
            }
            return submit_batch();
        };
        end_.read = chosen_.every_item
                        ? pipeline::walk_every_block(request_.input_path, output_.input_identity(),
                                                     static_cast<std::size_t>(total_items),
                                                     static_cast<std::size_t>(next), on_block)
                        : pipeline::walk_selected_blocks(request_.input_path, output_.input_identity(),
                                                         chosen_.selection, static_cast<std::size_t>(next), on_block);
        // What was read before a failure is still written.
        if (!batch->items.empty()) {
            submit_batch();
        }
        pool.drain(finish);
    }
    if (auto waited = output_.wait_for_background_checkpoints(); !waited && end_.write_error.empty()) {
        end_.write_error = waited.error();
    }
    return end_;
}

}  // namespace calyvex::calendar_engine::commands
