// The splitter: cuts a calendar file into its components without libical, in bounded memory.

#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "calendar-engine/file_identity.h"

namespace calyvex::calendar_engine {

// One component directly inside a VCALENDAR block, cut out of the file by the splitter.
struct ComponentBlock {
    std::string name;            // upper-case component name, "VEVENT", "VTIMEZONE", ...
    int calendar_index = 0;      // 0-based position of its VCALENDAR block in the file
    std::string raw;             // its text as in the file, folded, line ends included (empty when not kept)
    std::uint64_t raw_size = 0;  // its byte length in the file
    std::uint64_t offset = 0;    // where its BEGIN line starts in the file: its text is the raw_size bytes from there
    bool oversize = false;       // longer than MAX_COMPONENT_BYTES: raw is incomplete and must not be parsed
    bool too_deep = false;       // nesting deeper than the splitter follows: must not be parsed
    bool malformed = false;      // a mismatched END, left open at the end of the file, or too deep
    // raw holds only the key lines (SplitterEvents::keep_key_lines), a line that began with NUL among them: a reader
    // that drops NUL may join it to a line that was passed over, so only the whole text tells the keys.
    bool key_lines_unsure = false;
};

// What the splitter reports while it walks the file.
struct SplitterEvents {
    std::function<void(int calendar_index)> on_calendar;
    // A property line of a VCALENDAR block itself (name upper-case, value still TEXT-escaped).
    std::function<void(int calendar_index, const std::string& name, const std::string& value)> on_calendar_property;
    // Whether the text of a component of that name is kept; without it only its size is known.
    std::function<bool(const std::string& name)> keep_raw;
    // Optional, for a component whose text is not kept: whether its key lines are. raw then holds only the lines that
    // begin like BEGIN, END, UID or RECURRENCE-ID (in either case; also the lines that begin with NUL), enough to tell
    // an item with a UID by its id, and the other lines are passed over without being copied, as for a component
    // whose text is not kept.
    std::function<bool(const std::string& name)> keep_key_lines;
    // A component ends. Returning false stops the walk.
    std::function<bool(ComponentBlock&& block)> on_component;
    // Text outside every VCALENDAR, reported once per file.
    std::function<void()> on_stray_text;
    // Optional: the one file every pass of a run reads. The file opened must have this identity, or gives it when it
    // holds none yet, and must still have it when the walk ends; otherwise the walk fails with FILE_CHANGED_ERROR.
    std::optional<FileIdentity>* identity = nullptr;
    // Optional: receives every byte the walk reads.
    ContentDigest* digest = nullptr;
};

// True for the component names that are items.
bool is_item_component(const std::string& name);

// Walks the file's BEGIN:/END: lines and reports each VCALENDAR block and each component directly inside one, in file
// order. Holds only the current component's text. Fails with the open and read texts of LineSource, or "Not an
// iCalendar file (no BEGIN:VCALENDAR)" when the first line that is not blank is not BEGIN:VCALENDAR.
std::expected<void, std::string> split_file(const std::string& path, const SplitterEvents& events);

}  // namespace calyvex::calendar_engine
