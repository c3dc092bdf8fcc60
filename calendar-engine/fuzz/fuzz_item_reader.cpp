// The item reader: the scan and libical's parse of every item, with the file's time zones. Any bytes give items whose
// texts are valid UTF-8, with ids unique in the file.

#include <set>

#include "calendar-engine/fuzz/fuzz_input.h"
#include "calendar-engine/reader/calendar_file.h"

using namespace calyvex::calendar_engine;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::start_like_the_engine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::InputFile input;
    const std::string& path = input.hold(data, size);
    auto summary = scan_calendar(path, true, fuzz::quiet_log());
    if (!summary) {
        return 0;
    }
    std::set<std::string> ids;
    int count = 0;
    auto read = read_items(path, *summary, fuzz::quiet_log(), [&](CalendarItem&& item) {
        ++count;
        if (!ids.insert(item.id).second) {
            std::abort();
        }
        for (const std::string* text :
             {&item.subject, &item.from, &item.to, &item.location, &item.description, &item.categories, &item.uid,
              &item.body, &item.preview, &item.start, &item.end}) {
            fuzz::require_utf8(*text);
        }
        return true;
    });
    if (read && count != summary->item_count) {
        std::abort();
    }
    return 0;
}
