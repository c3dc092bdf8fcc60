#include "calendar-engine/commands/convert_run.h"

#include <libical/ical.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "calendar-engine/calendar_file.h"
#include "calendar-engine/commands/finished_files.h"
#include "calendar-engine/commands/output_sink.h"
#include "calendar-engine/commands/pst_output_sink.h"
#include "calendar-engine/commands/run_timer.h"
#include "calendar-engine/pipeline/checkpoint_lock.h"
#include "calendar-engine/pipeline/checkpoint_writer.h"
#include "calendar-engine/pipeline/convert_answer.h"
#include "calendar-engine/pipeline/convert_checkpoint.h"
#include "calendar-engine/pipeline/convert_items.h"
#include "calendar-engine/pipeline/convert_result.h"
#include "calendar-engine/pipeline/convert_selection.h"
#include "calendar-engine/pipeline/ordered_pool.h"
#include "calendar-engine/pipeline/run_progress.h"
#include "calendar-engine/safe_name.h"
#include "calendar-engine/text.h"
#include "calendar-engine/writers/output_file.h"
#include "calendar-engine/writers/pst_parts.h"
#include "calendar-engine/writers/pst_writer.h"
#include "platform/folders.h"
#include "platform/utf8.h"

namespace calyvex::calendar_engine::commands {
namespace {

namespace fs = std::filesystem;

bool exists_no_follow(const fs::path& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

std::string items_text(int count) {
    return count == 1 ? "1 item" : std::to_string(count) + " items";
}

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

// One chosen item on its way: read and prepared on a worker, written on the run's own thread.
struct ItemTask {
    ComponentBlock block;
    std::string id;
    std::size_t place = 0;
    CalendarItem item;
    std::optional<writers::ItemToWrite> prepared;
    std::vector<std::string> errors;   // the item's own, in the order they arose
    std::optional<std::string> bytes;  // built by the worker when the writer allows it
};

// Items in file order, built on one worker and written one by one.
struct ItemBatch {
    std::vector<ItemTask> items;
    std::size_t bytes = 0;
};

// What a worker reads items with: the run's one set of zones, so that each zone's changes are expanded once for the
// run, not once per worker.
struct WorkerState {
    TimeZones& zones;
};

// Everything one run shares between its steps.
class Conversion {
  public:
    Conversion(const ConvertRequest& request, const RunContext& context)
        : request_(request), context_(context), log_(context.log) {
        result_.output_directory = request.output_directory;
    }

    int run();

  private:
    int fail(const std::string& error);
    int succeed(const std::string& message);
    int complete();
    // A resume of a run killed at its end, between recording its final names and removing its checkpoint: the
    // renames it did not make are made, and nothing is converted again.
    int complete_publication(const pipeline::Checkpoint& found);
    // The run's end as one step for a resume: the final names go into the checkpoint before the first rename.
    int publish();
    int answer_now(int exit_code);
    ResumeRequest resume_request() const;
    int run_items();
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
    // Makes the output durable and writes the checkpoint; a checkpoint that cannot be written is only logged.
    std::expected<void, std::string> save_checkpoint(std::int64_t next_index);
    // The regular checkpoint during the loop: handed to the background writer when the sink allows it.
    std::expected<void, std::string> save_regular_checkpoint(std::int64_t next_index);
    // Waits for the background writer's checkpoints, so that none lands after a later one or after the output closed.
    std::expected<void, std::string> wait_for_background_checkpoints();
    // What the output reads of each item, and whether it is one file: the writer's answers, or the PST sink's.
    writers::ItemNeeds item_needs() const { return writer_ ? writer_->needs() : writers::PST_ITEM_NEEDS; }
    bool single_file() const { return !writer_ || writer_->single_file(); }
    fs::path attachments_folder() const { return output_folder_ / (stem_ + "_attachments"); }

    const ConvertRequest& request_;
    const RunContext& context_;
    const EngineLog& log_;
    RunTimer timer_;
    // Destroyed after the sink and the checkpoint writer: the lock goes once the run has answered and nothing of it
    // touches the output or the checkpoint any more.
    std::optional<pipeline::CheckpointLock> lock_;
    pipeline::ConversionResult result_;
    std::vector<std::string> notes_;

    FileSummary summary_;
    pipeline::FileSelection selection_;
    bool every_item_ = false;  // no filter applies: the write pass takes every item and gives the ids itself
    std::unique_ptr<writers::FormatWriter> writer_;
    writers::WriteSettings settings_;
    std::unique_ptr<pipeline::ZoneTexts> zones_;
    std::unique_ptr<OutputSink> sink_;
    // Declared after the sink: it is stopped before the output it flushes is closed.
    std::unique_ptr<pipeline::CheckpointWriter> background_checkpoints_;
    fs::path output_folder_;
    std::string stem_;
    fs::path checkpoint_path_;
    pipeline::Checkpoint identity_;
    int converted_ = 0;
    int attachments_saved_ = 0;
    // Separately saved attachments that an interrupted run of this output saved already are found by their bytes.
    bool reuse_attachments_ = false;

    // The item loop's state.
    writers::ItemNeeds needs_;
    ItemReadNeeds reading_;
    bool bytes_on_workers_ = false;
    std::unique_ptr<pipeline::RunProgress> progress_;
    std::string write_error_;
    bool stream_closed_ = false;
    int since_checkpoint_ = 0;
    std::chrono::steady_clock::time_point last_checkpoint_;
    std::int64_t done_items_ = 0;
};

int Conversion::answer_now(int exit_code) {
    result_.total_exported = static_cast<int>(sink_ ? sink_->file_count() : 0) + attachments_saved_;
    auto files = [&](const std::function<void(const std::string&)>& visit) {
        if (sink_) {
            sink_->for_each_file(visit);
        }
    };
    return pipeline::write_conversion_answer(context_, result_, files) ? exit_code : 1;
}

int Conversion::fail(const std::string& error) {
    log_.error(error);
    result_.success = false;
    result_.error = error;
    result_.errors.push_back(error);
    return answer_now(1);
}

int Conversion::succeed(const std::string& message) {
    result_.success = true;
    result_.message = message;
    for (const auto& note : notes_) {
        result_.message += " (" + note + ")";
    }
    log_.info(message + " in " + timer_.elapsed_text() +
              (result_.errors.empty() ? "" : ", with " + std::to_string(result_.errors.size()) + " errors"));
    return answer_now(0);
}

// A completed run needs its checkpoint no more, even with per-item errors, which a resume would not mend.
int Conversion::complete() {
    unlink(checkpoint_path_.c_str());
    sink_->forget();
    result_.total_converted = converted_;
    return succeed("Converted " + items_text(converted_) + " to " + request_.format);
}

int Conversion::complete_publication(const pipeline::Checkpoint& found) {
    if (auto published = sink_->publish(found.publishing->names); !published) {
        return fail(published.error());
    }
    result_.resumed = true;
    converted_ = static_cast<int>(found.publishing->converted);
    notes_.push_back("resumed after its last item");
    return complete();
}

int Conversion::publish() {
    auto names = sink_->finish();
    if (!names) {
        sink_->stop();
        return fail(names.error());
    }
    if (!names->empty()) {
        pipeline::Checkpoint checkpoint = identity_;
        checkpoint.next_index = done_items_;
        if (auto durable = sink_->make_durable(checkpoint); !durable) {
            return fail(durable.error());
        }
        checkpoint.publishing = pipeline::Publication{converted_, *names};
        if (auto written = pipeline::write_checkpoint(checkpoint_path_, checkpoint); !written) {
            log_.warn(written.error());
        }
    }
    if (auto published = sink_->publish(*names); !published) {
        return fail(published.error());
    }
    return complete();
}

std::expected<void, std::string> Conversion::wait_for_background_checkpoints() {
    if (!background_checkpoints_) {
        return {};
    }
    std::vector<std::string> warnings;
    auto waited = background_checkpoints_->wait(warnings);
    for (const auto& warning : warnings) {
        log_.warn(warning);
    }
    return waited;
}

std::expected<void, std::string> Conversion::save_regular_checkpoint(std::int64_t next_index) {
    if (!background_checkpoints_) {
        return save_checkpoint(next_index);
    }
    pipeline::Checkpoint checkpoint = identity_;
    checkpoint.next_index = next_index;
    auto staged = sink_->stage_durable(checkpoint);
    if (!staged) {
        return std::unexpected(staged.error());
    }
    if (!*staged) {
        return save_checkpoint(next_index);
    }
    return background_checkpoints_->submit(std::move(checkpoint), (*staged)->fd, std::move((*staged)->name));
}

std::expected<void, std::string> Conversion::save_checkpoint(std::int64_t next_index) {
    if (auto waited = wait_for_background_checkpoints(); !waited) {
        return waited;
    }
    pipeline::Checkpoint checkpoint = identity_;
    checkpoint.next_index = next_index;
    if (auto durable = sink_->make_durable(checkpoint); !durable) {
        return durable;
    }
    if (auto written = pipeline::write_checkpoint(checkpoint_path_, checkpoint); !written) {
        log_.warn(written.error());
    }
    return {};
}

ResumeRequest Conversion::resume_request() const {
    ResumeRequest resume;
    resume.requested = request_.options.resume;
    resume.present = exists_no_follow(checkpoint_path_);
    if (resume.present) {
        resume.found = pipeline::read_checkpoint(checkpoint_path_);
    }
    resume.matches = resume.found && pipeline::checkpoint_matches(*resume.found, identity_);
    return resume;
}

void Conversion::build(ItemTask& task, WorkerState& state) const {
    task.item = read_item_with_id(task.block, state.zones, task.id, reading_);
    if (!task.item.read_error.empty()) {
        return;
    }
    task.prepared.emplace(pipeline::prepare_item(task.item, task.block.raw, task.place + 1, task.errors));
    if (bytes_on_workers_) {
        if (!request_.options.carries_attachments()) {
            task.prepared->carried.clear();
            task.prepared->carried_bytes.clear();
        }
        task.bytes = writer_->item(*task.prepared, settings_);
    }
}

bool Conversion::hold_while_paused(int done) {
    return progress_->hold_while_paused(done, [&] {
        if (auto saved = save_checkpoint(done); !saved) {
            log_.warn(saved.error());
        }
    });
}

// The sink writes nothing while the run is held, and the checkpoint saved on the pause only records where its output
// stands (make_durable), so the hold touches nothing the interrupted write is using. Standard error gone while held
// means the shell is gone: the write is completed all the same, as harmless; the item loop then stops at the first
// progress line it cannot print, while the completion of the file goes on to its end.
void Conversion::look_for_pause_inside_write() {
    // Before the first progress line the run is only opening its output, and no pause counts yet.
    if (!progress_ || stream_closed_) {
        return;
    }
    if (!hold_while_paused(static_cast<int>(done_items_))) {
        stream_closed_ = true;
    }
}

bool Conversion::write(ItemTask& task) {
    const std::size_t place = task.place;
    if (!hold_while_paused(static_cast<int>(place))) {
        stream_closed_ = true;
        return false;
    }
    if (!task.item.read_error.empty()) {
        result_.errors.push_back(task.item.id + ": " + task.item.read_error);
    } else {
        writers::ItemToWrite& prepared = *task.prepared;
        for (auto& error : task.errors) {
            result_.errors.push_back(std::move(error));
        }
        if (request_.options.save_attachments_separately) {
            attachments_saved_ += pipeline::save_attachments_separately(attachments_folder(), prepared, result_.errors,
                                                                        reuse_attachments_);
        }
        if (!request_.options.carries_attachments()) {
            prepared.carried.clear();
            prepared.carried_bytes.clear();
        }
        if (auto written = sink_->write(prepared, std::move(task.bytes)); !written) {
            write_error_ = written.error();
            return false;
        }
        ++converted_;
    }
    done_items_ = static_cast<std::int64_t>(place + 1);
    ++since_checkpoint_;
    if (sink_->checkpoint_due(since_checkpoint_, std::chrono::steady_clock::now() - last_checkpoint_)) {
        if (auto saved = save_regular_checkpoint(done_items_); !saved) {
            write_error_ = saved.error();
            return false;
        }
        since_checkpoint_ = 0;
        last_checkpoint_ = std::chrono::steady_clock::now();
    }
    if (!progress_->converted(static_cast<int>(done_items_))) {
        stream_closed_ = true;
        return false;
    }
    return true;
}

// The one item loop of every format: the reading thread walks the file and hands each chosen item to a pool of
// workers, which read and build it; the run's thread writes the items in input order, looking at the pause file
// before each one, and writes a checkpoint when the sink says one is due.
int Conversion::run_items() {
    // Temporaries of a killed run's checkpoint writes are of no use to anyone.
    pipeline::remove_stale_checkpoint_temporaries(checkpoint_path_);
    ResumeRequest resume = resume_request();
    if (!resume.present) {
        // A record of finished files without its checkpoint: a run killed as it removed them at its end.
        unlink(finished_files_path(checkpoint_path_).c_str());
    }
    if (request_.options.save_attachments_separately) {
        writers::remove_stale_parts(attachments_folder(), "", {});
        reuse_attachments_ = resume.requested && resume.matches;
    }
    if (resume.requested && resume.matches && resume.found->publishing && sink_->adopt(*resume.found)) {
        return complete_publication(*resume.found);
    }
    auto opened = sink_->open(resume, notes_);
    if (!opened) {
        return fail(opened.error());
    }
    const std::int64_t next = *opened;
    result_.resumed = sink_->resumed();
    if (auto saved = save_checkpoint(next); !saved) {
        return fail(saved.error());
    }

    // libical fills its list of system zones on first use, without a lock; it is filled here, before any worker
    // looks a zone up (and before the first progress line). Loading one zone and expanding its changes are locked
    // inside libical.
    icaltimezone_get_builtin_timezones();
    progress_ = std::make_unique<pipeline::RunProgress>(context_.stderr_fd, result_.total_items, request_.pause_path,
                                                        pipeline::PAUSE_POLL);
    if (!progress_->starting()) {
        sink_->stop();
        return 1;
    }
    converted_ = static_cast<int>(next);
    done_items_ = next;
    if (single_file()) {
        background_checkpoints_ = std::make_unique<pipeline::CheckpointWriter>(checkpoint_path_);
    }
    last_checkpoint_ = std::chrono::steady_clock::now();

    needs_ = item_needs();
    // Separately saved attachments go to a folder named after the item's file stem, which its fields make.
    needs_.fields = needs_.fields || request_.options.save_attachments_separately;
    reading_ = pipeline::read_needs(needs_);
    // Attachments saved separately are saved before the item is built without them, on the run's thread.
    bytes_on_workers_ = needs_.parallel_items && !request_.options.save_attachments_separately;
    const unsigned workers = worker_count(result_.total_items);
    std::expected<void, std::string> read;
    {
        pipeline::OrderedPool<ItemBatch, WorkerState> pool(
            workers, std::max(1u, workers) * TASKS_PER_WORKER, IN_FLIGHT_BYTES,
            [this] { return std::make_unique<WorkerState>(zones_->zones()); },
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
        const std::size_t per_batch = batch_items(result_.total_items, workers);
        auto batch = std::make_unique<ItemBatch>();
        const auto submit_batch = [&] {
            const std::size_t bytes = batch->bytes;
            return pool.submit(std::exchange(batch, std::make_unique<ItemBatch>()), bytes, finish);
        };
        auto on_block = [&](ComponentBlock&& block, std::string id, std::size_t place) {
            batch->bytes += block.raw.size();
            ItemTask& task = batch->items.emplace_back();
            task.block = std::move(block);
            task.id = std::move(id);
            task.place = place;
            if (batch->items.size() < per_batch && batch->bytes < BATCH_BYTES) {
                return true;
            }
            return submit_batch();
        };
        read = every_item_ ? pipeline::walk_every_block(request_.input_path, static_cast<std::size_t>(next), on_block)
                           : pipeline::walk_selected_blocks(request_.input_path, selection_,
                                                            static_cast<std::size_t>(next), on_block);
        // What was read before a failure is still written.
        if (!batch->items.empty()) {
            submit_batch();
        }
        pool.drain(finish);
    }
    if (auto waited = wait_for_background_checkpoints(); !waited && write_error_.empty()) {
        write_error_ = waited.error();
    }
    if (stream_closed_) {
        // The shell went away, and with it the run's owner. The last checkpoint stays as it stands, as after a kill:
        // one written now could land after a newer run of the same input has finished and removed its own, and
        // would offer a finished job again.
        sink_->stop();
        log_.warn("Standard error closed; conversion stopped");
        return 1;
    }
    if (!read || !write_error_.empty()) {
        if (auto saved = save_checkpoint(done_items_); !saved) {
            log_.warn(saved.error());
        }
        sink_->stop();
        return fail(read ? write_error_ : read.error());
    }
    if (converted_ == 0) {
        return fail("No item could be converted");
    }
    if (auto saved = save_checkpoint(done_items_); !saved) {
        sink_->stop();
        return fail(saved.error());
    }
    if (single_file() && !progress_->finishing()) {
        sink_->stop();
        return 1;
    }
    return publish();
}

int Conversion::run() {
    const pipeline::ConvertOptions& options = request_.options;
    log_.info("convert " + clean_text(request_.input_path) + " to " + request_.format);
    for (const auto& flag : options.unknown_flags) {
        log_.warn("Ignored unknown option " + clean_text(flag));
    }
    auto summary = scan_calendar(request_.input_path, true, log_);
    if (!summary) {
        return fail(summary.error());
    }
    summary_ = std::move(*summary);
    if (summary_.item_count == 0) {
        return succeed("No items to convert");
    }
    if (request_.entry->sink == writers::FormatSink::Writer) {
        auto made = options.create_single_pdf_per_folder && request_.entry->make_per_folder
                        ? request_.entry->make_per_folder()
                        : request_.entry->make();
        if (!made) {
            return fail(made.error());
        }
        writer_ = std::move(*made);
    }
    // Without a filter every item is chosen, so no selection pass is needed, unless the output's header lists what
    // the chosen items use before the first of them.
    const bool folder_filter = options.folder_filter_enabled &&
                               !platform::trim_unicode_whitespace(platform::utf8_lossy(options.folder_name)).empty();
    every_item_ = request_.item_id == "all" && !options.remove_duplicates && !options.date_filter_enabled &&
                  !folder_filter && !item_needs().zones_up_front;
    if (every_item_) {
        result_.total_items = summary_.item_count;
        selection_.item_id_found = true;
    } else {
        pipeline::ItemSelector selector(options, request_.item_id, log_);
        if (auto added = selector.add_file(request_.input_path, summary_); !added) {
            return fail(added.error());
        }
        selection_ = std::move(selector.finish().front());
        result_.errors.insert(result_.errors.end(), selection_.errors.begin(), selection_.errors.end());
        if (!selection_.item_id_found) {
            return fail("Item not found");
        }
        result_.total_items = static_cast<int>(selection_.items.size());
        if (selection_.items.empty()) {
            return succeed("No items matched the filters");
        }
    }
    auto identity = pipeline::input_identity(request_.input_path);
    if (!identity) {
        return fail("Cannot open calendar file: " + identity.error());
    }
    output_folder_ = fs::path(request_.output_directory);
    if (auto made = writers::ensure_folder(output_folder_); !made) {
        return fail(made.error());
    }
    stem_ = safe_component(platform::checkpoint_stem(request_.input_path));
    checkpoint_path_ = platform::checkpoint_path(request_.input_path);
    // Before anything of the output or the checkpoint is touched: a second run would remove the first one's files.
    auto lock =
        pipeline::CheckpointLock::take(checkpoint_path_, clean_text(platform::checkpoint_stem(request_.input_path)));
    if (!lock) {
        return fail(lock.error());
    }
    lock_.emplace(std::move(*lock));
    identity_.input_path = request_.input_path;
    identity_.input_size = identity->size;
    identity_.input_mtime_ns = identity->mtime_ns;
    identity_.format = request_.format;
    identity_.output_directory = request_.output_directory;
    identity_.options_hash = pipeline::options_hash(request_.item_id, options, *request_.entry);
    identity_.total_items = result_.total_items;

    zones_ = std::make_unique<pipeline::ZoneTexts>(summary_, log_);
    settings_.calendar_name = every_item_ ? summary_.calendar_name : selection_.calendar_name;
    settings_.display_name = summary_.display_name;
    settings_.carry_attachments = options.carries_attachments();
    settings_.fallback_unix_seconds = identity->mtime_ns / 1000000000LL;
    settings_.zone_text = [this](const std::string& tzid, int calendar_index) {
        return zones_->text(tzid, calendar_index);
    };
    SinkSettings sink_settings{.writer = writer_.get(),
                               .settings = &settings_,
                               .output_folder = output_folder_,
                               .stem = stem_,
                               .checkpoint_path = checkpoint_path_,
                               .zone_texts = [this] { return zones_->texts(selection_.zones); },
                               .look_for_pause = [this] { look_for_pause_inside_write(); }};
    if (request_.entry->sink == writers::FormatSink::PstParts) {
        const auto limit = writers::pst_part_limit(options.split_resultant_pst, options.max_pst_size_mb);
        if (options.split_resultant_pst && !limit) {
            log_.warn("Split of the PST output turned off: no maximum size above 0 MB");
            notes_.push_back("not split: no maximum size above 0 MB");
        }
        sink_ = make_pst_sink(sink_settings, limit);
    } else {
        sink_ = writer_->single_file() ? make_single_file_sink(sink_settings) : make_per_item_sink(sink_settings);
    }
    return run_items();
}

}  // namespace

int run_conversion(const ConvertRequest& request, const RunContext& context) {
    Conversion conversion(request, context);
    return conversion.run();
}

}  // namespace calyvex::calendar_engine::commands
