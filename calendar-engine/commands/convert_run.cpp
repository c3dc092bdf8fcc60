#include "calendar-engine/commands/convert_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "calendar-engine/calendar_file.h"
#include "calendar-engine/commands/convert_checkpoint.h"
#include "calendar-engine/commands/convert_items.h"
#include "calendar-engine/commands/convert_progress.h"
#include "calendar-engine/commands/convert_result.h"
#include "calendar-engine/commands/convert_selection.h"
#include "calendar-engine/commands/run_timer.h"
#include "calendar-engine/safe_name.h"
#include "calendar-engine/text.h"
#include "calendar-engine/writers/output_file.h"
#include "platform/folders.h"

namespace calyvex::calendar_engine::commands {
namespace {

namespace fs = std::filesystem;

constexpr auto kPausePoll = std::chrono::milliseconds(250);
constexpr int kCheckpointEveryItems = 50;
constexpr auto kCheckpointEvery = std::chrono::seconds(2);

bool exists_no_follow(const fs::path& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// A partial output named in a checkpoint is used, or removed, only when it is one of ours in this output folder.
bool is_our_partial(const fs::path& partial, const fs::path& folder, const std::string& final_name) {
    const std::string name = partial.filename().string();
    return partial.parent_path() == folder && name.starts_with("." + final_name + ".") && name.ends_with(".part");
}

std::string items_text(int count) {
    return count == 1 ? "1 item" : std::to_string(count) + " items";
}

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
    bool prepare_resume(const std::string& final_name);
    int run_single_file();
    int run_per_item();
    // Prepares one item for its writer, with the attachments saved separately when asked; nullopt when it cannot be
    // read (its error is noted).
    std::optional<writers::ItemToWrite> prepare(const CalendarItem& item, const ComponentBlock& block,
                                                std::size_t place);
    void save_checkpoint(std::int64_t next_index, const std::string& pending_file);

    const ConvertRequest& request_;
    const RunContext& context_;
    const EngineLog& log_;
    RunTimer timer_;
    ConversionResult result_;
    std::vector<std::string> notes_;

    FileSummary summary_;
    FileSelection selection_;
    std::unique_ptr<writers::FormatWriter> writer_;
    writers::WriteSettings settings_;
    std::unique_ptr<ZoneTexts> zones_;
    fs::path output_folder_;
    std::string stem_;
    fs::path checkpoint_path_;
    Checkpoint identity_;
    std::optional<Checkpoint> resume_from_;
    std::optional<writers::PendingOutput> single_output_;
    std::vector<std::string> output_files_;
    int converted_ = 0;
    int attachments_saved_ = 0;
};

int Conversion::fail(const std::string& error) {
    log_.error(error);
    result_.success = false;
    result_.error = error;
    result_.errors.push_back(error);
    result_.total_exported = static_cast<int>(result_.converted_files.size()) + attachments_saved_;
    return answer(context_, conversion_record(result_), 1, "");
}

int Conversion::succeed(const std::string& message) {
    result_.success = true;
    result_.message = message;
    for (const auto& note : notes_) {
        result_.message += " (" + note + ")";
    }
    result_.total_exported = static_cast<int>(result_.converted_files.size()) + attachments_saved_;
    log_.info(message + " in " + timer_.elapsed_text() +
              (result_.errors.empty() ? "" : ", with " + std::to_string(result_.errors.size()) + " errors"));
    return answer(context_, conversion_record(result_), 0, "");
}

// A completed run needs its checkpoint no more, even with per-item errors, which a resume would not mend.
int Conversion::complete() {
    unlink(checkpoint_path_.c_str());
    result_.total_converted = converted_;
    return succeed("Converted " + items_text(converted_) + " to " + request_.format);
}

void Conversion::save_checkpoint(std::int64_t next_index, const std::string& pending_file) {
    Checkpoint checkpoint = identity_;
    checkpoint.next_index = next_index;
    checkpoint.output_files = output_files_;
    checkpoint.pending_file = pending_file;
    if (single_output_) {
        if (auto synced = single_output_->sync(); !synced) {
            log_.warn(synced.error());
            return;
        }
        checkpoint.partial_output = PartialOutput{single_output_->temp_path().string(), single_output_->size()};
    }
    if (auto written = write_checkpoint(checkpoint_path_, checkpoint); !written) {
        log_.warn(written.error());
    }
}

// Decides whether the run continues from a checkpoint. A fresh run removes the partial file an older checkpoint
// left in this output folder.
bool Conversion::prepare_resume(const std::string& final_name) {
    const bool present = exists_no_follow(checkpoint_path_);
    std::optional<Checkpoint> found = present ? read_checkpoint(checkpoint_path_) : std::nullopt;
    if (!request_.options.resume) {
        if (found && found->partial_output && is_our_partial(found->partial_output->path, output_folder_, final_name)) {
            unlink(found->partial_output->path.c_str());
        }
        return false;
    }
    if (!present) {
        notes_.push_back("no checkpoint found; converted from the start");
        return false;
    }
    bool usable = found && checkpoint_matches(*found, identity_);
    if (usable && writer_->single_file()) {
        usable = found->partial_output && is_our_partial(found->partial_output->path, output_folder_, final_name);
    }
    if (!usable) {
        notes_.push_back("checkpoint did not match; converted from the start");
        return false;
    }
    resume_from_ = std::move(found);
    return true;
}

std::optional<writers::ItemToWrite> Conversion::prepare(const CalendarItem& item, const ComponentBlock& block,
                                                        std::size_t place) {
    if (block.oversize || block.too_deep) {
        result_.errors.push_back(item.id +
                                 (block.oversize ? ": Item too large to read" : ": Item is nested too deeply"));
        return std::nullopt;
    }
    writers::ItemToWrite prepared = prepare_item(item, block.raw, place + 1, result_.errors);
    if (request_.options.save_attachments_separately) {
        attachments_saved_ += save_attachments_separately(
            fs::path(request_.output_directory) / (stem_ + "_attachments"), prepared, result_.errors);
    }
    if (!request_.options.carries_attachments()) {
        prepared.carried.clear();
        prepared.carried_bytes.clear();
    }
    return prepared;
}

int Conversion::run_single_file() {
    const std::string final_name = stem_ + "." + writer_->extension();
    std::int64_t next = 0;
    if (prepare_resume(final_name) && !writer_->resumable_by_appending()) {
        // A document whose end refers back to everything in it cannot be continued; it is made again.
        unlink(resume_from_->partial_output->path.c_str());
        resume_from_.reset();
        notes_.push_back("a partial " + request_.format + " cannot be continued; converted from the start");
    } else if (resume_from_) {
        auto reopened = writers::PendingOutput::reopen(resume_from_->partial_output->path, final_name,
                                                       resume_from_->partial_output->bytes);
        if (reopened) {
            single_output_.emplace(std::move(*reopened));
            next = resume_from_->next_index;
            result_.resumed = true;
            notes_.push_back("resumed from item " + std::to_string(next + 1));
        } else {
            // A partial file shorter than recorded is of no use to anyone: it goes, as a fresh run's would.
            unlink(resume_from_->partial_output->path.c_str());
            notes_.push_back("checkpoint did not match; converted from the start");
        }
    }
    if (!single_output_) {
        auto created = writers::PendingOutput::create(output_folder_, final_name);
        if (!created) {
            return fail(created.error());
        }
        single_output_.emplace(std::move(*created));
        if (auto written = single_output_->write(writer_->header(settings_, zones_->texts(selection_.zones)));
            !written) {
            return fail(written.error());
        }
    }
    save_checkpoint(next, "");

    const int total = result_.total_items;
    ConvertProgress progress(context_.stderr_fd, total, request_.pause_path, kPausePoll);
    if (!progress.starting()) {
        single_output_->keep();
        return 1;
    }
    converted_ = static_cast<int>(next);
    std::string write_error;
    bool stream_closed = false;
    int since_checkpoint = 0;
    auto last_checkpoint = std::chrono::steady_clock::now();
    auto read = read_selected_items(
        request_.input_path, summary_, selection_, static_cast<std::size_t>(next), log_,
        [&](CalendarItem&& item, const ComponentBlock& block, std::size_t place) {
            if (!progress.hold_while_paused(static_cast<int>(place), [&] { save_checkpoint(place, ""); })) {
                stream_closed = true;
                return false;
            }
            if (auto prepared = prepare(item, block, place)) {
                if (auto written = single_output_->write(writer_->item(*prepared, settings_)); !written) {
                    write_error = written.error();
                    return false;
                }
                ++converted_;
            }
            const auto done = static_cast<std::int64_t>(place + 1);
            // Each checkpoint flushes the output to the disk; spacing them by both measures keeps that cost small
            // while a kill still loses no more than a couple of seconds of work.
            if (++since_checkpoint >= kCheckpointEveryItems &&
                std::chrono::steady_clock::now() - last_checkpoint >= kCheckpointEvery) {
                save_checkpoint(done, "");
                since_checkpoint = 0;
                last_checkpoint = std::chrono::steady_clock::now();
            }
            if (!progress.converted(static_cast<int>(done))) {
                stream_closed = true;
                return false;
            }
            return true;
        });
    if (stream_closed) {
        // The shell went away; what is written so far stays resumable.
        single_output_->keep();
        log_.warn("Standard error closed; conversion stopped");
        return 1;
    }
    if (!read || !write_error.empty()) {
        single_output_->keep();
        return fail(read ? write_error : read.error());
    }
    if (converted_ == 0) {
        return fail("No item could be converted");
    }
    if (!progress.finishing()) {
        single_output_->keep();
        return 1;
    }
    if (auto written = single_output_->write(writer_->trailer(settings_)); !written) {
        single_output_->keep();
        return fail(written.error());
    }
    auto committed = single_output_->commit();
    if (!committed) {
        return fail(committed.error());
    }
    result_.converted_files.push_back(committed->string());
    return complete();
}

int Conversion::run_per_item() {
    const fs::path folder = output_folder_ / stem_;
    if (auto made = writers::ensure_folder(folder); !made) {
        return fail(made.error());
    }
    std::int64_t next = 0;
    if (prepare_resume("")) {
        output_files_ = resume_from_->output_files;
        next = resume_from_->next_index;
        // A kill between the rename and the next checkpoint leaves the item done under its pending name.
        if (!resume_from_->pending_file.empty() && exists_no_follow(resume_from_->pending_file) &&
            next < result_.total_items) {
            output_files_.push_back(resume_from_->pending_file);
            ++next;
        }
        result_.resumed = true;
        settings_.reuse_identical_files = true;
        notes_.push_back("resumed from item " + std::to_string(next + 1));
    }
    save_checkpoint(next, "");
    auto last_checkpoint = std::chrono::steady_clock::now();
    std::int64_t done_items = next;

    const int total = result_.total_items;
    ConvertProgress progress(context_.stderr_fd, total, request_.pause_path, kPausePoll);
    if (!progress.starting()) {
        return 1;
    }
    converted_ = static_cast<int>(next);
    std::string write_error;
    bool stream_closed = false;
    auto read = read_selected_items(
        request_.input_path, summary_, selection_, static_cast<std::size_t>(next), log_,
        [&](CalendarItem&& item, const ComponentBlock& block, std::size_t place) {
            if (!progress.hold_while_paused(static_cast<int>(place), [&] { save_checkpoint(place, ""); })) {
                stream_closed = true;
                return false;
            }
            if (auto prepared = prepare(item, block, place)) {
                if (auto companions = writer_->write_companions(folder, *prepared, settings_); !companions) {
                    write_error = companions.error();
                    return false;
                }
                const std::string name = prepared->file_stem + "." + writer_->extension();
                const std::string bytes = writer_->item(*prepared, settings_);
                auto committed = settings_.reuse_identical_files ? writers::write_or_reuse_file(folder, name, bytes)
                                                                 : writers::write_new_file(folder, name, bytes);
                if (!committed) {
                    write_error = committed.error();
                    return false;
                }
                output_files_.push_back(committed->string());
                ++converted_;
            }
            done_items = static_cast<std::int64_t>(place + 1);
            // Files renamed after the last checkpoint are found again by their bytes when a resumed run gets there.
            if (std::chrono::steady_clock::now() - last_checkpoint >= kCheckpointEvery) {
                save_checkpoint(done_items, "");
                last_checkpoint = std::chrono::steady_clock::now();
            }
            if (!progress.converted(static_cast<int>(place + 1))) {
                stream_closed = true;
                return false;
            }
            return true;
        });
    result_.converted_files = output_files_;
    if (stream_closed) {
        log_.warn("Standard error closed; conversion stopped");
        return 1;
    }
    if (!read || !write_error.empty()) {
        save_checkpoint(done_items, "");
        return fail(read ? write_error : read.error());
    }
    if (converted_ == 0) {
        return fail("No item could be converted");
    }
    std::vector<fs::path> pages(output_files_.begin(), output_files_.end());
    if (auto [name, bytes] = writer_->closing_file(pages, settings_); !name.empty()) {
        auto written = writers::write_new_file(folder, name, bytes);
        if (!written) {
            return fail(written.error());
        }
        result_.converted_files.push_back(written->string());
    }
    return complete();
}

int Conversion::run() {
    const ConvertOptions& options = request_.options;
    log_.info("convert " + clean_text(request_.input_path) + " to " + request_.format);
    for (const auto& flag : options.unknown_flags) {
        log_.warn("Ignored unknown option " + clean_text(flag));
    }
    if (!request_.entry->make) {
        return fail("Output format " + request_.format + " is not available yet");
    }
    auto summary = scan_calendar(request_.input_path, true, log_);
    if (!summary) {
        return fail(summary.error());
    }
    summary_ = std::move(*summary);
    if (summary_.item_count == 0) {
        return succeed("No items to convert");
    }
    ItemSelector selector(options, request_.item_id, log_);
    if (auto added = selector.add_file(request_.input_path, summary_); !added) {
        return fail(added.error());
    }
    selection_ = std::move(selector.finish().front());
    if (!selection_.item_id_found) {
        return fail("Item not found");
    }
    result_.total_items = static_cast<int>(selection_.items.size());
    if (selection_.items.empty()) {
        return succeed("No items matched the filters");
    }
    auto identity = input_identity(request_.input_path);
    if (!identity) {
        return fail("Cannot open calendar file: " + identity.error());
    }
    output_folder_ = fs::path(request_.output_directory);
    if (auto made = writers::ensure_folder(output_folder_); !made) {
        return fail(made.error());
    }
    stem_ = safe_component(platform::checkpoint_stem(request_.input_path));
    checkpoint_path_ = platform::checkpoint_path(request_.input_path);
    identity_.input_path = request_.input_path;
    identity_.input_size = identity->size;
    identity_.input_mtime_ns = identity->mtime_ns;
    identity_.format = request_.format;
    identity_.output_directory = request_.output_directory;
    identity_.options_hash = options_hash(request_.item_id, options, request_.format);
    identity_.total_items = result_.total_items;

    writer_ = options.create_single_pdf_per_folder && request_.entry->make_per_folder
                  ? request_.entry->make_per_folder()
                  : request_.entry->make();
    zones_ = std::make_unique<ZoneTexts>(summary_, log_);
    settings_.calendar_name = selection_.calendar_name;
    settings_.display_name = summary_.display_name;
    settings_.carry_attachments = options.carries_attachments();
    settings_.fallback_unix_seconds = identity->mtime_ns / 1000000000LL;
    settings_.zone_text = [this](const std::string& tzid, int calendar_index) {
        return zones_->text(tzid, calendar_index);
    };
    return writer_->single_file() ? run_single_file() : run_per_item();
}

}  // namespace

int run_conversion(const ConvertRequest& request, const RunContext& context) {
    Conversion conversion(request, context);
    return conversion.run();
}

}  // namespace calyvex::calendar_engine::commands
