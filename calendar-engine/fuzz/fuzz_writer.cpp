// One writer, the one FUZZ_FORMAT names (each writer's target links a name of its own): every item of the input goes
// through the convert path's preparation and the writer, whose bytes must be valid UTF-8 wherever the format is text.

#include <vector>

#include "calendar-engine/fuzz/fuzz_input.h"
#include "calendar-engine/pipeline/writing_pass.h"
#include "calendar-engine/reader/calendar_file.h"
#include "calendar-engine/reader/item_reader.h"
#include "calendar-engine/reader/splitter.h"
#include "calendar-engine/writers/format_writer.h"

using namespace calyvex::calendar_engine;

// The format's name in the format table, from the target's generated source (fuzz/CMakeLists.txt).
extern const char* const FUZZ_FORMAT;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::start_like_the_engine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const writers::FormatEntry* format = writers::find_format(FUZZ_FORMAT);
    if (format == nullptr || !format->make) {
        return 0;
    }
    static fuzz::InputFile input;
    const std::string& path = input.hold(data, size);
    auto summary = scan_calendar(path, true, fuzz::quiet_log());
    if (!summary) {
        return 0;
    }
    std::unique_ptr<writers::FormatWriter> writer = format->make(writers::FormatFlagValues{}).value();
    pipeline::ZoneTexts zones(*summary, fuzz::quiet_log());
    writers::WriteSettings settings;
    settings.display_name = summary->display_name;
    settings.zone_text = [&zones](const std::string& tzid, int calendar_index) {
        return zones.text(tzid, calendar_index);
    };
    settings.zone_name = [&zones](const std::string& tzid, int calendar_index) {
        return zones.name(tzid, calendar_index);
    };
    std::string out = writer->header(settings, {});
    std::vector<std::string> errors;
    std::vector<std::filesystem::path> files;
    std::size_t position = 0;
    // The splitter hands over each item with its raw text, as the convert pass does.
    SplitterEvents events;
    TimeZones reader_zones(fuzz::quiet_log());
    for (const auto& [calendar, raw] : summary->time_zones) {
        reader_zones.add(calendar, raw);
    }
    ItemIdAssigner ids;
    events.on_calendar = [](int) {};
    events.on_calendar_property = [](int, const std::string&, const std::string&) {};
    events.keep_raw = is_item_component;
    events.on_stray_text = [] {};
    events.on_component = [&](ComponentBlock&& block) {
        if (!is_item_component(block.name)) {
            return true;
        }
        CalendarItem item = read_item(block, reader_zones, ids);
        if (!item.read_error.empty()) {
            return true;
        }
        writers::ItemToWrite prepared = pipeline::prepare_item(item, block.raw, ++position, errors);
        std::string bytes = writer->item(prepared, settings);
        // Every format writes text: attachments travel base64-encoded.
        fuzz::require_utf8(bytes);
        files.emplace_back(prepared.file_stem + "." + writer->extension());
        return true;
    };
    (void)split_file(path, events);
    out += writer->trailer(settings);
    fuzz::require_utf8(out);
    fuzz::require_utf8(writer->closing_file(files, settings).second);
    return 0;
}
