#include "calendar-engine/commands/merge.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "calendar-engine/calendar_file.h"
#include "calendar-engine/commands/run_timer.h"
#include "calendar-engine/pipeline/checkpoint_lock.h"
#include "calendar-engine/pipeline/convert_items.h"
#include "calendar-engine/pipeline/convert_options.h"
#include "calendar-engine/pipeline/convert_result.h"
#include "calendar-engine/pipeline/convert_selection.h"
#include "calendar-engine/pipeline/item_problem.h"
#include "calendar-engine/safe_name.h"
#include "calendar-engine/text.h"
#include "calendar-engine/writers/mbox_writer.h"
#include "calendar-engine/writers/output_file.h"
#include "platform/folders.h"

namespace calyvex::calendar_engine::commands {
namespace {

namespace fs = std::filesystem;

struct ReadableInput {
    std::string path;
    FileSummary summary;
    std::int64_t mtime_seconds = 0;
};

// Whether the path names an existing folder, or a link to one.
bool is_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

int merge_answer(const RunContext& context, pipeline::MergeResult& result, int exit_code) {
    if (!result.success) {
        context.log.error(result.error);
    }
    return answer(context, pipeline::merge_record(result), exit_code, result.success ? "" : result.error);
}

}  // namespace

int run_merge(std::span<const std::string> arguments, const RunContext& context) {
    const RunTimer timer;
    pipeline::MergeResult result;
    if (arguments.empty()) {
        result.error = std::string(MERGE_USAGE);
        return merge_answer(context, result, 2);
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
        result.error = options.error();
        return merge_answer(context, result, 2);
    }
    context.log.info("merge " + std::to_string(inputs.size()) + " files into " + clean_text(out_file));
    for (const auto& flag : options->unknown_flags) {
        context.log.warn("Ignored unknown option " + clean_text(flag));
    }
    if (inputs.empty()) {
        result.error = "No input files";
        return merge_answer(context, result, 1);
    }
    const fs::path target(out_file);
    const std::string final_name = target.filename().string();
    if (final_name.empty() || final_name == "." || final_name == ".." || is_folder(target)) {
        result.error = "The merged file must be a file path";
        return merge_answer(context, result, 1);
    }

    pipeline::ItemSelector selector(*options, "all", context.log);
    std::vector<ReadableInput> readable;
    for (const auto& input : inputs) {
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
        readable.push_back({input, std::move(*summary), mtime_seconds});
    }
    result.input_files = static_cast<int>(readable.size());
    if (readable.empty()) {
        result.error = "No input file could be read";
        return merge_answer(context, result, 1);
    }
    std::vector<pipeline::FileSelection> selections = selector.finish();
    for (const auto& selection : selections) {
        result.errors.insert(result.errors.end(), selection.errors.begin(), selection.errors.end());
    }
    std::size_t selected = 0;
    for (const auto& selection : selections) {
        selected += selection.items.size();
    }
    if (selected == 0) {
        result.success = true;
        result.message = "No items matched the filters";
        context.log.info(result.message);
        return merge_answer(context, result, 0);
    }

    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (auto made = writers::ensure_folder(folder); !made) {
        result.error = made.error();
        return merge_answer(context, result, 1);
    }
    // The lock of a convert that writes the same names (its stem in this folder), so that neither removes what the
    // other is writing; then what a killed merge of this file left goes.
    const std::string stem = safe_component(platform::checkpoint_stem(final_name));
    std::optional<pipeline::CheckpointLock> lock;
    if (auto place = pipeline::output_lock_path(platform::checkpoints_folder(), folder, stem); place) {
        auto taken = pipeline::CheckpointLock::take_file(*place, clean_text(platform::checkpoint_stem(final_name)));
        if (!taken) {
            result.error = taken.error();
            return merge_answer(context, result, 1);
        }
        lock.emplace(std::move(*taken));
    }
    writers::remove_stale_parts(folder, final_name, {});
    auto output = writers::PendingOutput::create(folder, final_name);
    if (!output) {
        result.error = output.error();
        return merge_answer(context, result, 1);
    }
    auto writer = writers::make_mbox_writer();
    const fs::path attachments_folder = folder / (stem + "_attachments");
    std::size_t place_offset = 0;
    std::string write_error;
    for (std::size_t file = 0; file < readable.size() && write_error.empty(); ++file) {
        const ReadableInput& input = readable[file];
        pipeline::ZoneTexts zones(input.summary, context.log);
        writers::WriteSettings settings;
        settings.calendar_name = selections[file].calendar_name;
        settings.display_name = input.summary.display_name;
        settings.carry_attachments = options->carries_attachments();
        settings.fallback_unix_seconds = input.mtime_seconds;
        settings.zone_text = [&zones](const std::string& tzid, int calendar_index) {
            return zones.text(tzid, calendar_index);
        };
        settings.zone_name = [&zones](const std::string& tzid, int calendar_index) {
            return zones.name(tzid, calendar_index);
        };
        auto read = pipeline::read_selected_items(
            input.path, input.summary, selections[file], 0, writer->needs(), context.log,
            [&](CalendarItem&& item, const ComponentBlock& block, std::size_t place) {
                if (!item.read_error.empty()) {
                    result.errors.push_back(pipeline::item_problem(item, item.read_error));
                    return true;
                }
                writers::ItemToWrite prepared =
                    pipeline::prepare_item(item, block.raw, place_offset + place + 1, result.errors);
                if (options->save_attachments_separately) {
                    pipeline::save_attachments_separately(attachments_folder, prepared, result.errors);
                }
                if (!settings.carry_attachments) {
                    prepared.carried.clear();
                    prepared.carried_bytes.clear();
                }
                if (auto written = output->write(writer->item(prepared, settings)); !written) {
                    write_error = written.error();
                    return false;
                }
                ++result.total_messages;
                return true;
            });
        if (!read && write_error.empty()) {
            result.errors.push_back(clean_text(input.path) + ": " + read.error());
        }
        place_offset += selections[file].items.size();
    }
    if (!write_error.empty()) {
        result.error = write_error;
        return merge_answer(context, result, 1);
    }
    if (result.total_messages == 0) {
        result.error = "No item could be merged";
        return merge_answer(context, result, 1);
    }
    auto committed = output->commit();
    if (!committed) {
        result.error = committed.error();
        return merge_answer(context, result, 1);
    }
    result.success = true;
    result.merged_file = committed->string();
    result.message = "Merged " + std::to_string(result.total_messages) + " items from " +
                     std::to_string(result.input_files) + " files";
    context.log.info(result.message + " in " + timer.elapsed_text());
    return merge_answer(context, result, 0);
}

}  // namespace calyvex::calendar_engine::commands
