#include "calendar-engine/reader/splitter.h"

#include <optional>
#include <vector>

#include "calendar-engine/reader/line_source.h"
#include "calendar-engine/text.h"

namespace calyvex::calendar_engine {
namespace {

// Nesting deeper than this marks the component malformed.
constexpr std::size_t MAX_DEPTH = 16;
// Names of deeper levels are not kept, so hostile depth costs no memory; an END there closes the innermost level.
constexpr std::size_t MAX_KEPT_NAMES = 1024;
// The first bytes of the lines kept in key-lines mode: BEGIN, END, UID, RECURRENCE-ID (and whatever else begins like
// them), and NUL, which a reader that drops it may turn into a line that continues the one before.
constexpr std::string_view KEY_LINE_STARTS{"BbEeUuRr\0", 9};

std::string_view trim_ascii(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// A cheap test that rules out most property lines before their name is parsed (names may follow blanks).
bool may_be_begin_or_end(std::string_view head) {
    std::size_t first = 0;
    while (first < head.size() && (head[first] == ' ' || head[first] == '\t')) {
        ++first;
    }
    if (first == head.size()) {
        return false;
    }
    const char c = head[first];
    return c == 'B' || c == 'b' || c == 'E' || c == 'e';
}

// Where the name ends: at the first ':' or ';'. A plain loop, as find_first_of searches its set once per byte.
std::size_t name_end(std::string_view head) {
    for (std::size_t i = 0; i < head.size(); ++i) {
        if (head[i] == ':' || head[i] == ';') {
            return i;
        }
    }
    return std::string_view::npos;
}

// The name as it stands in the line, in either case; compared without a copy.
std::string_view property_name(std::string_view head) {
    return trim_ascii(head.substr(0, name_end(head)));
}

// Parameter values may be quoted and hold ':'; the value starts at the first ':' outside quotes.
std::string_view property_value(std::string_view head) {
    bool quoted = false;
    for (std::size_t i = name_end(head); i < head.size(); ++i) {
        if (head[i] == '"') {
            quoted = !quoted;
        } else if (head[i] == ':' && !quoted) {
            return head.substr(i + 1);
        }
    }
    return {};
}

class Splitter {
  public:
    explicit Splitter(const SplitterEvents& events) : events_(events) {}

    std::expected<void, std::string> run(const std::string& path) {
        auto source = LineSource::open(path);
        if (!source) {
            return std::unexpected(source.error());
        }
        source->digest_into(events_.digest);
        if (events_.identity == nullptr) {
            return walk(*source);
        }
        if (auto same = same_file(*source); !same) {
            return same;
        }
        auto walked = walk(*source);
        // A file that changed while it was read may read as anything; only the change is worth telling.
        if (auto same = same_file(*source); !same) {
            return same;
        }
        return walked;
    }

  private:
    // The open file has the walk's identity, or gives it one when it has none yet.
    std::expected<void, std::string> same_file(const LineSource& source) {
        auto now = source.identity();
        if (!now) {
            return std::unexpected(now.error());
        }
        std::optional<FileIdentity>& expected = *events_.identity;
        if (!expected) {
            expected = *now;
        } else if (*expected != *now) {
            return std::unexpected(std::string(FILE_CHANGED_ERROR));
        }
        return {};
    }

    std::expected<void, std::string> walk(LineSource& source_ref) {
        LineSource* source = &source_ref;
        LogicalLine line;
        for (;;) {
            line_start_ = source->position();
            auto got = source->next(line);
            if (!got) {
                return std::unexpected(got.error());
            }
            if (!*got) {
                break;
            }
            if (!seen_calendar_) {
                if (trim_ascii(line.head).empty()) {
                    continue;
                }
                if (!equals_ignoring_case(property_name(line.head), "BEGIN") ||
                    !equals_ignoring_case(trim_ascii(property_value(line.head)), "VCALENDAR")) {
                    return std::unexpected(std::string("Not an iCalendar file (no BEGIN:VCALENDAR)"));
                }
                seen_calendar_ = true;
            }
            take(line);
            // Lines inside a component whose text nobody keeps need only their size, and only BEGIN and END lines
            // matter there (and the key lines, when they are kept), so the others are passed over without being
            // copied.
            source->keep_raw(depth_ < 2 || keep_raw_);
            if (depth_ >= 2 && (!keep_raw_ || key_lines_)) {
                auto skipped = source->skip_lines_not_starting_with(keep_raw_ ? KEY_LINE_STARTS : "BbEe");
                if (!skipped) {
                    return std::unexpected(skipped.error());
                }
                block_.raw_size += *skipped;
            }
            if (stopped_) {
                return {};
            }
        }
        if (!seen_calendar_) {
            return std::unexpected(std::string("Not an iCalendar file (no BEGIN:VCALENDAR)"));
        }
        if (depth_ >= 2) {
            block_.malformed = true;
            finish_component();
        }
        return {};
    }

    void take(const LogicalLine& line) {
        if (depth_ >= 2 && key_lines_ && line.head.starts_with('\0')) {
            block_.key_lines_unsure = true;
        }
        // Most lines are properties inside a component; they need no parsing, only their bytes.
        if (depth_ >= 2 && !may_be_begin_or_end(line.head)) {
            append_raw(line);
            return;
        }
        const std::string_view name = property_name(line.head);
        const bool begin = equals_ignoring_case(name, "BEGIN");
        const bool end = equals_ignoring_case(name, "END");
        const std::string component = begin || end ? ascii_upper(trim_ascii(property_value(line.head))) : std::string();

        if (depth_ == 0) {
            if (begin && component == "VCALENDAR") {
                open(component);
                events_.on_calendar(calendar_index_);
            } else if (!trim_ascii(line.head).empty()) {
                report_stray();
            }
            return;
        }
        if (depth_ == 1) {
            if (begin) {
                block_ = ComponentBlock{};
                block_.name = component;
                block_.calendar_index = calendar_index_;
                block_.offset = line_start_;
                keep_raw_ = events_.keep_raw(component);
                key_lines_ = !keep_raw_ && events_.keep_key_lines && events_.keep_key_lines(component);
                keep_raw_ = keep_raw_ || key_lines_;
                append_raw(line);
                open(component);
            } else if (end) {
                if (component == "VCALENDAR") {
                    close_to(0);
                }
                // An END that closes nothing at calendar level is dropped; it cannot belong to an item.
            } else {
                events_.on_calendar_property(calendar_index_, ascii_upper(name),
                                             std::string(property_value(line.head)));
            }
            return;
        }
        append_raw(line);
        if (begin) {
            open(component);
            if (depth_ > MAX_DEPTH) {
                block_.too_deep = true;
                block_.malformed = true;
            }
        } else if (end) {
            close_named(component);
        }
    }

    void open(const std::string& component) {
        if (depth_ == 0) {
            ++calendar_index_;
        }
        if (names_.size() < MAX_KEPT_NAMES) {
            names_.push_back(component);
        }
        ++depth_;
    }

    // Closes the innermost open component of that name; a mismatch closes what lies inside it and marks the block.
    void close_named(const std::string& component) {
        std::size_t match = depth_;
        for (std::size_t level = depth_; level > 0; --level) {
            const std::size_t index = level - 1;
            // Levels beyond the kept names match any END, so a deep chain unwinds without its names.
            if (index >= names_.size() || names_[index] == component) {
                match = index;
                break;
            }
        }
        if (match == depth_) {
            block_.malformed = true;
            return;
        }
        if (match != depth_ - 1) {
            block_.malformed = true;
        }
        close_to(match);
    }

    void close_to(std::size_t depth) {
        const bool had_component = depth_ >= 2;
        while (depth_ > depth) {
            --depth_;
            if (depth_ < names_.size()) {
                names_.pop_back();
            }
        }
        if (had_component && depth_ <= 1) {
            finish_component();
        }
    }

    void finish_component() {
        block_.oversize = block_.raw_size > MAX_COMPONENT_BYTES;
        if (block_.oversize) {
            // Kept key lines of an oversize component would tell it apart from one whose text was kept.
            std::string().swap(block_.raw);
        }
        if (!events_.on_component(std::move(block_))) {
            stopped_ = true;
        }
        block_ = ComponentBlock{};
    }

    void append_raw(const LogicalLine& line) {
        if (keep_raw_ && block_.raw_size + line.raw_size <= MAX_COMPONENT_BYTES) {
            block_.raw.append(line.raw);
        } else if (keep_raw_) {
            // An oversize component is never parsed: its text goes at once instead of doubling the peak memory.
            std::string().swap(block_.raw);
            keep_raw_ = false;
        }
        block_.raw_size += line.raw_size;
    }

    void report_stray() {
        if (!stray_reported_) {
            stray_reported_ = true;
            events_.on_stray_text();
        }
    }

    const SplitterEvents& events_;
    // Whether the lines taken inside the current component are kept; with key_lines_ only the key lines are taken.
    bool keep_raw_ = false;
    bool key_lines_ = false;
    std::uint64_t line_start_ = 0;
    bool stopped_ = false;
    bool seen_calendar_ = false;
    bool stray_reported_ = false;
    int calendar_index_ = -1;
    std::size_t depth_ = 0;
    std::vector<std::string> names_;
    ComponentBlock block_;
};

}  // namespace

bool is_item_component(const std::string& name) {
    return name == "VEVENT" || name == "VTODO" || name == "VJOURNAL";
}

std::expected<void, std::string> split_file(const std::string& path, const SplitterEvents& events) {
    return Splitter(events).run(path);
}

}  // namespace calyvex::calendar_engine
