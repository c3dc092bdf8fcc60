#include "calendar-engine/commands/convert_select.h"

#include "platform/utf8.h"

namespace calyvex::calendar_engine::commands {

std::expected<RunSelection, int> select_items(const ConvertRequest& request, const ScannedInput& scanned,
                                              const EngineLog& log, ConvertOutcome& outcome) {
    const pipeline::ConvertOptions& options = request.options;
    pipeline::ConversionResult& result = outcome.result();
    RunSelection chosen;
    // Without a filter every item is chosen, so no selection pass is needed, unless the output's header lists what
    // the chosen items use before the first of them.
    const bool folder_filter = options.folder_filter_enabled &&
                               !platform::trim_unicode_whitespace(platform::utf8_lossy(options.folder_name)).empty();
    // A format whose series carry their overrides needs the pass too, to pair each override with its series.
    const writers::ItemNeeds needs = scanned.output.needs();
    chosen.every_item = request.item_id == "all" && !options.remove_duplicates && !options.date_filter_enabled &&
                        !folder_filter && !needs.zones_up_front && !needs.folds_overrides;
    if (chosen.every_item) {
        result.total_items = scanned.summary.item_count;
        chosen.selection.item_id_found = true;
        return chosen;
    }
    pipeline::ItemSelector selector(options, request.item_id, log);
    if (needs.folds_overrides) {
        selector.fold_overrides();
    }
    if (auto added = selector.add_file(request.input_path, scanned.summary); !added) {
        return std::unexpected(outcome.fail(added.error()));
    }
    chosen.selection = std::move(selector.finish().front());
    result.errors.insert(result.errors.end(), chosen.selection.errors.begin(), chosen.selection.errors.end());
    if (!chosen.selection.item_id_found) {
        return std::unexpected(outcome.fail("Item not found"));
    }
    result.total_items = static_cast<int>(chosen.selection.items.size());
    if (chosen.selection.items.empty()) {
        return std::unexpected(outcome.succeed("No items matched the filters"));
    }
    return chosen;
}

}  // namespace calyvex::calendar_engine::commands
