#include "calendar-engine/commands/convert_output.h"

#include <unistd.h>

#include "calendar-engine/commands/finished_files.h"
#include "calendar-engine/commands/pst_output_sink.h"
#include "calendar-engine/safe_name.h"
#include "calendar-engine/text.h"
#include "calendar-engine/writers/output_file.h"
#include "calendar-engine/writers/pst_parts.h"
#include "platform/folders.h"

namespace calyvex::calendar_engine::commands {

std::expected<std::unique_ptr<RunOutput>, int> RunOutput::make(const ConvertRequest& request, ScannedInput& scanned,
                                                               const RunSelection& chosen, const EngineLog& log,
                                                               ConvertOutcome& outcome) {
    const pipeline::ConvertOptions& options = request.options;
    auto identity = pipeline::input_identity(request.input_path);
    if (!identity) {
        return std::unexpected(outcome.fail("Cannot open calendar file: " + identity.error()));
    }
    std::unique_ptr<RunOutput> output(new RunOutput(log, std::move(scanned.output)));
    output->output_folder_ = std::filesystem::path(request.output_directory);
    if (auto made = writers::ensure_folder(output->output_folder_); !made) {
        return std::unexpected(outcome.fail(made.error()));
    }
    output->stem_ = safe_component(platform::checkpoint_stem(request.input_path));
    output->checkpoint_path_ = platform::checkpoint_path(request.input_path);
    // Before anything of the output or the checkpoint is touched: a second run would remove the first one's files.
    auto lock = pipeline::CheckpointLock::take(output->checkpoint_path_,
                                               clean_text(platform::checkpoint_stem(request.input_path)));
    if (!lock) {
        return std::unexpected(outcome.fail(lock.error()));
    }
    output->lock_.emplace(std::move(*lock));
    pipeline::Checkpoint& checkpoint = output->identity_;
    checkpoint.input_path = request.input_path;
    checkpoint.input_size = identity->size;
    checkpoint.input_mtime_ns = identity->mtime_ns;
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
    RunOutput& self = *output;
    SinkSettings sink_settings{.writer = output->format_.writer(),
                               .settings = &output->settings_,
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
        const auto limit = writers::pst_part_limit(options.split_resultant_pst, options.max_pst_size_mb);
        if (options.split_resultant_pst && !limit) {
            log.warn("Split of the PST output turned off: no maximum size above 0 MB");
            outcome.notes().push_back("not split: no maximum size above 0 MB");
        }
        output->sink_ = make_pst_sink(sink_settings, limit);
    } else {
        output->sink_ =
            output->format_.single_file() ? make_single_file_sink(sink_settings) : make_per_item_sink(sink_settings);
    }
    outcome.list_files_of(*output->sink_);
    return output;
}

ResumeRequest RunOutput::look_for_checkpoint(bool resume_requested, bool save_attachments_separately) {
    // Temporaries of a killed run's checkpoint writes are of no use to anyone.
    pipeline::remove_stale_checkpoint_temporaries(checkpoint_path_);
    ResumeRequest resume;
    resume.requested = resume_requested;
    resume.present = writers::exists_no_follow(checkpoint_path_);
    if (resume.present) {
        resume.found = pipeline::read_checkpoint(checkpoint_path_);
    }
    resume.matches = resume.found && pipeline::checkpoint_matches(*resume.found, identity_);
    if (!resume.present) {
        // A record of finished files without its checkpoint: a run killed as it removed them at its end.
        unlink(finished_files_path(checkpoint_path_).c_str());
    }
    if (save_attachments_separately) {
        writers::remove_stale_parts(attachments_folder(), "", {});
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
        log_.warn(warning);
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
    if (auto written = pipeline::write_checkpoint(checkpoint_path_, checkpoint); !written) {
        log_.warn(written.error());
    }
    return {};
}

std::expected<void, std::string> RunOutput::publish(std::int64_t done_items, int converted) {
    auto names = sink_->finish();
    if (!names) {
        sink_->stop();
        return std::unexpected(names.error());
    }
    if (!names->empty()) {
        pipeline::Checkpoint checkpoint = identity_;
        checkpoint.next_index = done_items;
        if (auto durable = sink_->make_durable(checkpoint); !durable) {
            return durable;
        }
        checkpoint.publishing = pipeline::Publication{converted, *names};
        if (auto written = pipeline::write_checkpoint(checkpoint_path_, checkpoint); !written) {
            log_.warn(written.error());
        }
    }
    return sink_->publish(*names);
}

void RunOutput::forget_checkpoint() {
    unlink(checkpoint_path_.c_str());
    sink_->forget();
}

}  // namespace calyvex::calendar_engine::commands
