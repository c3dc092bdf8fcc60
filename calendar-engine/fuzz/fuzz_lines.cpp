// The line source and the splitter: any bytes give lines and components, or one of the reader's failure texts.

#include "calendar-engine/fuzz/fuzz_input.h"
#include "calendar-engine/reader/line_source.h"
#include "calendar-engine/reader/splitter.h"

using namespace calyvex::calendar_engine;

// Runs once per process before the first input, so libical neither prints nor aborts.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::start_like_the_engine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::InputFile input;
    const std::string& path = input.hold(data, size);

    // The memory file always exists, so failing to open it counts as a fault.
    auto source = LineSource::open(path);
    if (!source) {
        std::abort();
    }
    std::uint64_t bytes = 0;
    LogicalLine line;
    // The loop ends when `next` returns nothing, and it breaks out when the returned value is
    // false.
    while (auto got = source->next(line)) {
        if (!*got) {
            break;
        }
        // A line's recorded size can never be smaller than the raw text it kept, and its head is
        // capped at MAX_HEAD_BYTES.
        if (line.raw_size < line.raw.size() || line.head.size() > LineSource::MAX_HEAD_BYTES) {
            std::abort();
        }
        bytes += line.raw_size;
    }
    // Every byte belongs to one line, the byte-order mark aside.
    if (bytes != size && bytes + 3 != size) {
        std::abort();
    }

    SplitterEvents events;
    int calendars = 0;
    // Calendar indices must arrive as 0, 1, 2 and so on, with none skipped or repeated.
    events.on_calendar = [&](int index) {
        if (index != calendars++) {
            std::abort();
        }
    };
    events.on_calendar_property = [](int, const std::string&, const std::string&) {};
    // Names of even length keep their raw text (VEVENT, 6) and odd ones do not (VTODO, 5), so both
    // paths get exercised.
    events.keep_raw = [&](const std::string& name) { return name.size() % 2 == 0; };
    events.on_component = [&](ComponentBlock&& block) {
        // An empty raw text means nothing was kept; any kept text must match the recorded size.
        if (!block.raw.empty() && block.raw.size() != block.raw_size) {
            std::abort();
        }
        return true;
    };
    events.on_stray_text = [] {};
    // Either outcome of the split is acceptable; only the aborts above count.
    auto split = split_file(path, events);
    (void)split;
    return 0;
}
