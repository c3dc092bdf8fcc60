// The date filter: every item's occurrences expanded through libical's recurrence iterator, within the engine's bound,
// against a range taken from the input's first bytes.

#include "calendar-engine/fuzz/fuzz_input.h"
#include "calendar-engine/pipeline/date_filter.h"
#include "calendar-engine/reader/calendar_file.h"
#include "calendar-engine/reader/ical_parse.h"
#include "calendar-engine/reader/splitter.h"
#include "calendar-engine/reader/time_zones.h"

using namespace calyvex::calendar_engine;

// Runs once before any input: libical stops writing to stderr and its errors no longer end the
// process, as in the engine.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::start_like_the_engine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first four bytes choose the range, so shorter inputs are skipped; this also keeps `size
    // - 4` below from wrapping.
    if (size < 4) {
        return 0;
    }
    // Two day counts from 1990 choose the range; either end may stay open.
    const auto day = [](std::uint8_t high, std::uint8_t low) { return (high << 8 | low) % 20000; };
    std::optional<pipeline::CivilDate> start;
    std::optional<pipeline::CivilDate> end;
    if (data[0] & 0x80) {
        start = pipeline::CivilDate{1990, 1, 1 + day(data[0] & 0x7f, data[1])};
    }
    if (data[2] & 0x80) {
        // The end's count is added to the start's count even when the start stays open; for
        // example, 258 plus 0x0A = 10 gives {1990, 1, 269}.
        end = pipeline::CivilDate{1990, 1, 1 + day(data[0] & 0x7f, data[1]) + day(data[2] & 0x7f, data[3])};
    }
    const pipeline::DateRange range = pipeline::local_day_range(start, end);

    // Created once per process; each input truncates and rewrites the same memory file.
    static fuzz::InputFile input;
    const std::string& path = input.hold(data + 4, size - 4);
    auto summary = scan_calendar(path, true, fuzz::quiet_log());
    if (!summary) {
        return 0;
    }
    // Zones are registered per calendar index before any item is parsed, so occurrence expansion
    // can resolve each item's TZIDs.
    TimeZones zones(fuzz::quiet_log());
    for (const auto& [calendar, raw] : summary->time_zones) {
        zones.add(calendar, raw);
    }
    SplitterEvents events;
    events.on_calendar = [](int) {};
    events.on_calendar_property = [](int, const std::string&, const std::string&) {};
    // Raw text is kept only for item components, which is the text parsed below.
    events.keep_raw = is_item_component;
    events.on_stray_text = [] {};
    events.on_component = [&](ComponentBlock&& block) {
        if (!is_item_component(block.name) || block.oversize || block.too_deep) {
            return true;
        }
        ParsedComponent parsed = parse_component_text(block.raw);
        if (parsed) {
            const pipeline::OccurrenceVerdict verdict =
                pipeline::examine_occurrences(parsed.get(), block.calendar_index, zones, range);
            // Aborts if an item yields more than one start beyond MAX_OCCURRENCES.
            if (verdict.matching_starts.size() > static_cast<std::size_t>(pipeline::MAX_OCCURRENCES) + 1) {
                std::abort();
            }
        }
        return true;
    };
    (void)split_file(path, events);
    return 0;
}
