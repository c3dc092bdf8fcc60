#include "calendar-engine/commands/convert_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include "calendar-engine/pipeline/sink/finished_files.h"
#include "calendar-engine/pipeline/sink/pst_output_sink.h"
#include "calendar-engine/safe_name.h"
#include "calendar-engine/text.h"
#include "calendar-engine/writers/mapi/time_zone_definition.h"
#include "calendar-engine/writers/output_file.h"
#include "platform/folders.h"

namespace calyvex::calendar_engine::commands {

std::expected<std::unique_ptr<RunOutput>, int> RunOutput::make(const ConvertRequest& request, ScannedInput& scanned,
                                                               const RunSelection& chosen, const EngineLog& log,
                                                               ConvertOutcome& outcome) {
    const pipeline::ConvertOptions& options = request.options;
    // The scan gave the input its identity; every later pass reads that very file.
    const std::optional<FileIdentity>& identity = scanned.summary.identity;
    if (!identity) {
        return std::unexpected(outcome.fail(std::string(FILE_CHANGED_ERROR)));
    }
    std::unique_ptr<RunOutput> output(new RunOutput(log, std::move(scanned.output)));
    output->input_identity_ = identity;
    output->output_folder_ = std::filesystem::path(request.output_directory);
    if (auto made = writers::ensure_folder(output->output_folder_); !made) {
        return std::unexpected(outcome.fail(made.error()));
    }
    output->stem_ = safe_component(platform::checkpoint_stem(request.input_path));
    output->checkpoint_path_ = platform::checkpoint_path(request.input_path);
    // Before anything of the output or the checkpoint is touched: a second run would remove the first one's files.
    // Two locks: one for the checkpoint this input shares with any input of its stem, one for the files this run
    // writes, which inputs of other stems may also name (their safe names meet).
    const std::string shown_stem = clean_text(platform::checkpoint_stem(request.input_path));
    auto lock = pipeline::CheckpointLock::take(output->checkpoint_path_, shown_stem);
    if (!lock) {
        return std::unexpected(outcome.fail(lock.error()));
    }
    output->locks_.push_back(std::move(*lock));
    auto place =
        pipeline::output_lock_path(output->checkpoint_path_.parent_path(), output->output_folder_, output->stem_);
    if (!place) {
        return std::unexpected(outcome.fail(place.error()));
    }
    auto place_lock = pipeline::CheckpointLock::take_file(*place, shown_stem);
    if (!place_lock) {
        return std::unexpected(outcome.fail(place_lock.error()));
    }
    output->locks_.push_back(std::move(*place_lock));
    output->outcome_ = &outcome;
    pipeline::Checkpoint& checkpoint = output->identity_;
    checkpoint.input_path = request.input_path;
    checkpoint.input_size = identity->size;
    checkpoint.input_mtime_ns = identity->mtime_ns;
    checkpoint.input_digest = digest_hex(scanned.summary.digest);
    checkpoint.format = request.format;
    checkpoint.output_directory = request.output_directory;
    checkpoint.options_hash = pipeline::options_hash(request.item_id, options, *request.entry);
    checkpoint.total_items = outcome.result().total_items;

    output->zones_ = std::make_unique<pipeline::ZoneTexts>(scanned.summary, log);
    writers::WriteSettings& settings = output->settings_;
    settings.calendar_name = chosen.every_item ? scanned.summary.calendar_name : chosen.selection.calendar_name;
    settings.display_name = scanned.summary.display_name;
    settings.carry_attachments = options.carries_attachments();
    settings.fallback_unix_seconds = identity->mtime_ns / 1000000000LL;
    pipeline::ZoneTexts& zones = *output->zones_;
    settings.zone_text = [&zones](const std::string& tzid, int calendar_index) {
        return zones.text(tzid, calendar_index);
    };
    settings.zone_name = [&zones](const std::string& tzid, int calendar_index) {
        return zones.name(tzid, calendar_index);
    };
    settings.zone = [&zones](const std::string& tzid, int calendar_index) {
        return zones.zones().resolve(tzid, calendar_index);
    };
    settings.zone_rules = std::make_shared<writers::mapi::ZoneRules>();
    RunOutput& self = *output;
    pipeline::SinkSettings sink_settings{
        .writer = output->format_.writer(),
        .settings = &output->settings_,
        .format = request.format,
        .output_folder = output->output_folder_,
        .stem = output->stem_,
        .checkpoint_path = output->checkpoint_path_,
        .zone_texts = [&zones, &chosen] { return zones.texts(chosen.selection.zones); },
        .look_for_pause =
            [&self] {
                if (self.look_for_pause_) {
                    self.look_for_pause_();
                }
            }};
    if (request.entry->sink == writers::FormatSink::PstParts) {
        const writers::PartPlan parts = request.entry->parts(options.format_flags);
        if (!parts.warning.empty()) {
            log.warn(parts.warning);
            outcome.notes().push_back(parts.note);
        }
        output->sink_ = pipeline::make_pst_sink(sink_settings, parts.limit);
    } else {
        output->sink_ = output->format_.single_file() ? pipeline::make_single_file_sink(sink_settings)
                                                      : pipeline::make_per_item_sink(sink_settings);
    }
    outcome.list_files_of(*output->sink_);
    return output;
}

pipeline::ResumeRequest RunOutput::look_for_checkpoint(bool resume_requested, bool save_attachments_separately) {
    // Temporaries of a killed run's checkpoint writes are of no use to anyone.
    pipeline::remove_stale_checkpoint_temporaries(checkpoint_path_);
    pipeline::ResumeRequest resume;
    resume.requested = resume_requested;
    resume.present = writers::exists_no_follow(checkpoint_path_);
    if (resume.present) {
        resume.found = pipeline::read_checkpoint(checkpoint_path_);
    }
    resume.matches = resume.found && pipeline::checkpoint_matches(*resume.found, identity_);
    if (resume.matches && resume.found->publishing) {
        // A completed run's record, which this run answers and removes as its own.
        remember_checkpoint_file();
    }
    if (!resume.present) {
        // A record of finished files without its checkpoint: a run killed as it removed them at its end.
        unlink(pipeline::finished_files_path(checkpoint_path_).c_str());
    }
    if (save_attachments_separately) {
        writers::remove_stale_parts_below(output_folder_, stem_ + "_attachments");
        reuse_attachments_ = resume.requested && resume.matches;
    }
    return resume;
}

void RunOutput::write_checkpoints_in_the_background() {
    background_checkpoints_ = std::make_unique<pipeline::CheckpointWriter>(checkpoint_path_);
}

std::expected<void, std::string> RunOutput::wait_for_background_checkpoints() {
    if (!background_checkpoints_) {
        return {};
    }
    std::vector<std::string> warnings;
    auto waited = background_checkpoints_->wait(warnings);
    for (const auto& warning : warnings) {
        note_checkpoint_failure(warning);
    }
    return waited;
}

std::expected<void, std::string> RunOutput::save_regular_checkpoint(std::int64_t next_index) {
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

std::expected<void, std::string> RunOutput::save_checkpoint(std::int64_t next_index) {
    if (auto waited = wait_for_background_checkpoints(); !waited) {
        return waited;
    }
    pipeline::Checkpoint checkpoint = identity_;
    checkpoint.next_index = next_index;
    if (auto durable = sink_->make_durable(checkpoint); !durable) {
        return durable;
    }
    write_checkpoint_file(checkpoint);
    return {};
}

void RunOutput::write_checkpoint_file(const pipeline::Checkpoint& checkpoint) {
    if (auto written = pipeline::write_checkpoint(checkpoint_path_, checkpoint); !written) {
        note_checkpoint_failure(written.error());
        own_checkpoint_.reset();
        return;
    }
    remember_checkpoint_file();
}

void RunOutput::remember_checkpoint_file() {
    struct stat info {};
    own_checkpoint_.reset();
    if (lstat(checkpoint_path_.c_str(), &info) == 0) {
        own_checkpoint_ = FileIdentity::of(info);
    }
}

void RunOutput::note_checkpoint_failure(const std::string& error) {
    log_.warn(error);
    if (checkpoint_failure_noted_) {
        return;
    }
    checkpoint_failure_noted_ = true;
    std::string_view reason = error;
    if (reason.starts_with(pipeline::CHECKPOINT_WRITE_ERROR)) {
        reason.remove_prefix(pipeline::CHECKPOINT_WRITE_ERROR.size());
    }
    outcome_->result().errors.push_back("The checkpoint could not be written: " + std::string(reason) +
                                        "; a resume will start over");
}

std::expected<void, std::string> RunOutput::publish(std::int64_t done_items, int converted) {
    auto names = sink_->finish();
    if (!names) {
        sink_->stop();
        return std::unexpected(names.error());
    }
    // Recorded even when nothing is left to rename: the run is complete from here on, and a resume answers it.
    pipeline::Checkpoint checkpoint = identity_;
    checkpoint.next_index = done_items;
    if (auto durable = sink_->make_durable(checkpoint); !durable) {
        return durable;
    }
    checkpoint.publishing = pipeline::Publication{converted, *names};
    write_checkpoint_file(checkpoint);
    return sink_->publish(*names);
}

void RunOutput::forget_checkpoint() {
    if (!own_checkpoint_) {
        // No record of completion was written, so none can be kept to the end.
        unlink(checkpoint_path_.c_str());
    }
    // The completed checkpoint goes last: until then a kill leaves a run that a resume answers. The locks' files go
    // first (the locks are held to the end), and the checkpoint goes only while it is still this run's, since a run
    // that starts meanwhile may have written its own.
    for (auto& lock : locks_) {
        lock.remove_file();
    }
    struct stat info {};
    if (own_checkpoint_ && lstat(checkpoint_path_.c_str(), &info) == 0 && FileIdentity::of(info) == *own_checkpoint_) {
        unlink(checkpoint_path_.c_str());
    }
    // What the sink kept for a resume goes after the checkpoint that names it; without the checkpoint it is of no use
    // to anyone, and the next run removes it if a kill came first.
    sink_->forget();
}

}  // namespace calyvex::calendar_engine::commands
