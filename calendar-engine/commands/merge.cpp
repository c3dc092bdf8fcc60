#include "calendar-engine/commands/merge.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "calendar-engine/commands/run_timer.h"
#include "calendar-engine/pipeline/answer_records.h"
#include "calendar-engine/pipeline/checkpoint_lock.h"
#include "calendar-engine/pipeline/item_problem.h"
#include "calendar-engine/pipeline/item_selection.h"
#include "calendar-engine/pipeline/run_options.h"
#include "calendar-engine/pipeline/writing_pass.h"
#include "calendar-engine/reader/calendar_file.h"
#include "calendar-engine/safe_name.h"
#include "calendar-engine/text.h"
#include "calendar-engine/writers/mbox_writer.h"
#include "calendar-engine/writers/output_file.h"
#include "platform/folders.h"

namespace calyvex::calendar_engine::commands {
namespace {

namespace fs = std::filesystem;

// Whether the path names an existing folder, or a link to one.
bool is_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// The one answer of every ending of a merge: a stage that ends the run answers through it and gives the exit code.
class MergeOutcome {
  public:
    explicit MergeOutcome(const RunContext& context) : context_(context) {}

    pipeline::MergeResult& result() { return result_; }

    int fail(std::string error, int exit_code = 1) {
        result_.error = std::move(error);
        context_.log.error(result_.error);
        return answer(context_, pipeline::merge_record(result_), exit_code, result_.error);
    }
    int succeed(std::string message) {
        result_.success = true;
        result_.message = std::move(message);
        return answer(context_, pipeline::merge_record(result_), 0, "");
    }

  private:
    const RunContext& context_;
    pipeline::MergeResult result_;
};

// What the command line asks: the merged file and the options, then the inputs.
struct MergeRequest {
    fs::path target;
    std::string final_name;
    pipeline::ConvertOptions options;
    std::span<const std::string> inputs;
};

std::expected<MergeRequest, int> read_merge_request(std::span<const std::string> arguments, const RunContext& context,
                                                    MergeOutcome& outcome) {
    if (arguments.empty()) {
        return std::unexpected(outcome.fail(std::string(MERGE_USAGE), 2));
    }
    const std::string out_file = arguments[0];
    auto rest = arguments.subspan(1);
    auto separator = std::find(rest.begin(), rest.end(), std::string("--"));
    std::span<const std::string> pairs;
    std::span<const std::string> inputs = rest;
    if (separator != rest.end()) {
        pairs = rest.subspan(0, static_cast<std::size_t>(separator - rest.begin()));
        inputs = rest.subspan(static_cast<std::size_t>(separator - rest.begin()) + 1);
    }
    auto options = pipeline::parse_option_pairs(pairs);
    if (!options) {
        return std::unexpected(outcome.fail(options.error(), 2));
    }
    context.log.info("merge " + std::to_string(inputs.size()) + " files into " + clean_text(out_file));
    for (const auto& flag : options->unknown_flags) {
        context.log.warn("Ignored unknown option " + clean_text(flag));
    }
    if (inputs.empty()) {
        return std::unexpected(outcome.fail("No input files"));
    }
    const fs::path target(out_file);
    const std::string final_name = target.filename().string();
    if (final_name.empty() || final_name == "." || final_name == ".." || is_folder(target)) {
        return std::unexpected(outcome.fail("The merged file must be a file path"));
    }
    return MergeRequest{target, final_name, std::move(*options), inputs};
}

struct ReadableInput {
    std::string path;
    FileSummary summary;
    std::int64_t mtime_seconds = 0;
};

// The inputs that could be read, each with its chosen items.
struct MergeSelection {
    std::vector<ReadableInput> inputs;
    std::vector<pipeline::FileSelection> chosen;
};

// Scans every input and chooses the items; an input that cannot be read is noted in Errors and left out. A merge
// that chooses nothing ends here.
std::expected<MergeSelection, int> choose_merge_items(const MergeRequest& request, const RunContext& context,
                                                      MergeOutcome& outcome) {
    pipeline::MergeResult& result = outcome.result();
    pipeline::ItemSelector selector(request.options, "all", context.log);
    MergeSelection selection;
    for (const auto& input : request.inputs) {
        auto summary = scan_calendar(input, true, context.log);
        std::expected<void, std::string> added;
        if (summary) {
            added = selector.add_file(input, *summary);
        }
        if (!summary || !added) {
            result.errors.push_back(clean_text(input) + ": " + (!summary ? summary.error() : added.error()));
            continue;
        }
        // Every pass reads the file the scan read (its identity), so its times are that file's too.
        const std::int64_t mtime_seconds = summary->identity ? summary->identity->mtime_ns / 1000000000LL : 0;
        selection.inputs.push_back({input, std::move(*summary), mtime_seconds});
    }
    result.input_files = static_cast<int>(selection.inputs.size());
    if (selection.inputs.empty()) {
        return std::unexpected(outcome.fail("No input file could be read"));
    }
    selection.chosen = selector.finish();
    std::size_t selected = 0;
    for (const auto& chosen : selection.chosen) {
        result.errors.insert(result.errors.end(), chosen.errors.begin(), chosen.errors.end());
        selected += chosen.items.size();
    }
    if (selected == 0) {
        const std::string message = "No items matched the filters";
        context.log.info(message);
        return std::unexpected(outcome.succeed(message));
    }
    return selection;
}

// The merged file under its temporary name, with the lock of its place.
struct MergeOutput {
    fs::path folder;
    std::string stem;
    std::optional<pipeline::CheckpointLock> lock;
    std::optional<writers::PendingOutput> file;
};

std::expected<MergeOutput, int> open_merged_file(const MergeRequest& request, MergeOutcome& outcome) {
    MergeOutput output;
    output.folder = request.target.has_parent_path() ? request.target.parent_path() : fs::path(".");
    if (auto made = writers::ensure_folder(output.folder); !made) {
        return std::unexpected(outcome.fail(made.error()));
    }
    // The lock of a convert that writes the same names (its stem in this folder), so that neither removes what the
    // other is writing; then what a killed merge of this file left goes.
    output.stem = safe_component(platform::checkpoint_stem(request.final_name));
    if (auto place = pipeline::output_lock_path(platform::checkpoints_folder(), output.folder, output.stem); place) {
        auto taken =
            pipeline::CheckpointLock::take_file(*place, clean_text(platform::checkpoint_stem(request.final_name)));
        if (!taken) {
            return std::unexpected(outcome.fail(taken.error()));
        }
        output.lock.emplace(std::move(*taken));
    }
    writers::remove_stale_parts(output.folder, request.final_name, {});
    auto file = writers::PendingOutput::create(output.folder, request.final_name);
    if (!file) {
        return std::unexpected(outcome.fail(file.error()));
    }
    output.file.emplace(std::move(*file));
    return output;
}

// Writes the chosen items of every input, in input order, into the merged file. An input whose items cannot be read
// to the end is noted in Errors; a failed write ends the merge.
std::expected<void, int> write_merged_items(const MergeRequest& request, const MergeSelection& selection,
                                            MergeOutput& output, const RunContext& context, MergeOutcome& outcome) {
    pipeline::MergeResult& result = outcome.result();
    auto writer = writers::make_mbox_writer();
    const fs::path attachments_folder = output.folder / (output.stem + "_attachments");
    std::size_t place_offset = 0;
    std::string write_error;
    for (std::size_t file = 0; file < selection.inputs.size() && write_error.empty(); ++file) {
        const ReadableInput& input = selection.inputs[file];
        pipeline::ZoneTexts zones(input.summary, context.log);
        writers::WriteSettings settings;
        settings.calendar_name = selection.chosen[file].calendar_name;
        settings.display_name = input.summary.display_name;
        settings.carry_attachments = request.options.carries_attachments();
        settings.fallback_unix_seconds = input.mtime_seconds;
        settings.zone_text = [&zones](const std::string& tzid, int calendar_index) {
            return zones.text(tzid, calendar_index);
        };
        settings.zone_name = [&zones](const std::string& tzid, int calendar_index) {
            return zones.name(tzid, calendar_index);
        };
        auto read = pipeline::read_selected_items(
            input.path, input.summary, selection.chosen[file], 0, writer->needs(), context.log,
            [&](CalendarItem&& item, const ComponentBlock& block, std::size_t place) {
                if (!item.read_error.empty()) {
                    result.errors.push_back(pipeline::item_problem(item, item.read_error));
                    return true;
                }
                writers::ItemToWrite prepared =
                    pipeline::prepare_item(item, block.raw, place_offset + place + 1, result.errors);
                if (request.options.save_attachments_separately) {
                    pipeline::save_attachments_separately(attachments_folder, prepared, result.errors);
                }
                if (!settings.carry_attachments) {
                    prepared.carried.clear();
                    prepared.carried_bytes.clear();
                }
                if (auto written = output.file->write(writer->item(prepared, settings)); !written) {
                    write_error = written.error();
                    return false;
                }
                ++result.total_messages;
                return true;
            });
        if (!read && write_error.empty()) {
            result.errors.push_back(clean_text(input.path) + ": " + read.error());
        }
        place_offset += selection.chosen[file].items.size();
    }
    if (!write_error.empty()) {
        return std::unexpected(outcome.fail(write_error));
    }
    if (result.total_messages == 0) {
        return std::unexpected(outcome.fail("No item could be merged"));
    }
    return {};
}

// Gives the merged file its name and answers.
int publish_merged_file(MergeOutput& output, const RunContext& context, const RunTimer& timer, MergeOutcome& outcome) {
    pipeline::MergeResult& result = outcome.result();
    auto committed = output.file->commit();
    if (!committed) {
        return outcome.fail(committed.error());
    }
    result.merged_file = committed->string();
    const std::string message = "Merged " + std::to_string(result.total_messages) + " items from " +
                                std::to_string(result.input_files) + " files";
    context.log.info(message + " in " + timer.elapsed_text());
    return outcome.succeed(message);
}

}  // namespace

// The merge as the plan of its stages. Each stage that can end the merge answers itself and gives its exit code.
int run_merge(std::span<const std::string> arguments, const RunContext& context) {
    const RunTimer timer;
    MergeOutcome outcome(context);
    const auto request = read_merge_request(arguments, context, outcome);
    if (!request) {
        return request.error();
    }
    const auto selection = choose_merge_items(*request, context, outcome);
    if (!selection) {
        return selection.error();
    }
    auto output = open_merged_file(*request, outcome);
    if (!output) {
        return output.error();
    }
    if (auto written = write_merged_items(*request, *selection, *output, context, outcome); !written) {
        return written.error();
    }
    return publish_merged_file(*output, context, timer, outcome);
}

}  // namespace calyvex::calendar_engine::commands
