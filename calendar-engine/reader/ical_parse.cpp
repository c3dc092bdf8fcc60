#include "calendar-engine/reader/ical_parse.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "calendar-engine/reader/libical_messages.h"
#include "calendar-engine/reader/raw_properties.h"
#include "calendar-engine/text.h"

namespace calyvex::calendar_engine {
namespace {

// One logical line as it stands in the text: its first physical line and the ones that continue it, without their
// line ends.
struct FoldedLine {
    std::vector<std::string_view> pieces;

    // The unfolded bytes, each continuation without its first blank, up to `limit` bytes.
    std::string unfolded(std::size_t limit) const {
        std::string out;
        for (std::size_t i = 0; i < pieces.size() && out.size() < limit; ++i) {
            std::string_view piece = i == 0 ? pieces[i] : pieces[i].substr(1);
            out.append(piece.substr(0, limit - out.size()));
        }
        return out;
    }
};

// Cuts text into physical lines at CRLF, LF or a bare CR.
class PhysicalLines {
  public:
    explicit PhysicalLines(std::string_view text) : text_(text) {}

    bool next(std::string_view& line) {
        if (at_ >= text_.size()) {
            return false;
        }
        std::size_t stop = at_;
        while (stop < text_.size() && text_[stop] != '\r' && text_[stop] != '\n') {
            ++stop;
        }
        line = text_.substr(at_, stop - at_);
        at_ = stop;
        if (at_ < text_.size() && text_[at_] == '\r') {
            ++at_;
            if (at_ < text_.size() && text_[at_] == '\n') {
                ++at_;
            }
        } else if (at_ < text_.size()) {
            ++at_;
        }
        return true;
    }

    bool next_continues() const { return at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t'); }

  private:
    std::string_view text_;
    std::size_t at_ = 0;
};

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// The property name and, for BEGIN and END, the component it names (both upper-case).
struct LineKind {
    std::string name;
    std::string component;
};

// A name and a BEGIN/END value are short; 512 bytes of the unfolded line hold both.
LineKind kind_of(const FoldedLine& line) {
    const std::string head = line.unfolded(512);
    const std::size_t name_end = head.find_first_of(":;");
    LineKind kind{ascii_upper(trim_blanks(std::string_view(head).substr(0, name_end))), {}};
    if ((kind.name == "BEGIN" || kind.name == "END") && name_end != std::string::npos && head[name_end] == ':') {
        kind.component = ascii_upper(trim_blanks(std::string_view(head).substr(name_end + 1)));
    }
    return kind;
}

// What libical makes of one property line: it splits the value of a list property at each comma that no backslash
// escapes, and gives every value a whole copy of the property with all its parameters.
struct PropertyCopies {
    std::size_t parameters = 0;       // on one copy: the ';' before the value's ':', outside quoted values
    std::size_t parameter_bytes = 0;  // on one copy: from the first ';' to the value's ':'
    std::size_t values = 1;           // the copies
};

// The properties libical splits at commas: the list properties and the X- properties (but for Apple's location).
bool splits_at_commas(const std::string& name) {
    if (name.starts_with("X-")) {
        return !name.starts_with("X-APPLE-STRUCTURED-LOCATION");
    }
    return name == "CATEGORIES" || name == "RESOURCES" || name == "RDATE" || name == "EXDATE" || name == "FREEBUSY";
}

// A name libical knows no kind of: its parameters (a VALUE among them) decide how it reads the value, so it counts as
// split where its copies would cost most. Asked only of a line with both parameters and commas.
bool unknown_to_libical(const std::string& name) {
    const icalproperty_kind kind = icalproperty_string_to_kind(name.c_str());
    return kind == ICAL_X_PROPERTY || kind == ICAL_NO_PROPERTY;
}

PropertyCopies property_copies(const FoldedLine& line, const std::string& name) {
    PropertyCopies copies;
    bool quoted = false;
    bool in_parameters = false;
    bool in_value = false;
    char before = 0;
    std::size_t commas = 0;
    for (std::size_t i = 0; i < line.pieces.size(); ++i) {
        std::string_view piece = i == 0 ? line.pieces[i] : line.pieces[i].substr(1);
        if (in_value) {
            // The value holds most of a long line: its commas are counted a run at a time.
            for (std::size_t at = piece.find(','); at != std::string_view::npos; at = piece.find(',', at + 1)) {
                const char previous = at > 0 ? piece[at - 1] : before;
                commas += previous != '\\' ? 1 : 0;
            }
            before = piece.empty() ? before : piece.back();
            continue;
        }
        for (std::size_t at = 0; at < piece.size(); ++at) {
            const char c = piece[at];
            if (in_value) {
                commas += c == ',' && before != '\\' ? 1 : 0;
            } else if (c == '"') {
                quoted = !quoted;
            } else if (!quoted && c == ':') {
                in_value = true;
            } else if (!quoted && c == ';') {
                ++copies.parameters;
                in_parameters = true;
            }
            copies.parameter_bytes += in_parameters && !in_value ? 1 : 0;
            before = c;
        }
    }
    if (commas > 0 && (splits_at_commas(name) || (copies.parameters > 0 && unknown_to_libical(name)))) {
        copies.values += commas;
    }
    return copies;
}

void append_line(std::string& out, const FoldedLine& line) {
    for (std::string_view piece : line.pieces) {
        out.append(piece);
        out += "\r\n";
    }
}

// Feeds the parser one line at a time; it asks for at most size - 1 bytes, up to and including the next LF, and on a
// long line asks again and again for the next 80 bytes. The line's end is found once and kept, so a line of any length
// is scanned once, not once per piece.
struct LineFeed {
    std::string_view text;
    std::size_t pos = 0;
    std::size_t line_end = 0;  // just past the LF that ends the line at pos (or the text's end); valid when > pos
};

char* feed_line(char* out, std::size_t size, void* data) {
    auto* feed = static_cast<LineFeed*>(data);
    if (feed->pos >= feed->text.size() || size < 2) {
        return nullptr;
    }
    if (feed->line_end <= feed->pos) {
        const void* lf = std::memchr(feed->text.data() + feed->pos, '\n', feed->text.size() - feed->pos);
        feed->line_end = lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - feed->text.data()) + 1
                                       : feed->text.size();
    }
    const std::size_t count = std::min(feed->line_end - feed->pos, size - 1);
    std::memcpy(out, feed->text.data() + feed->pos, count);
    out[count] = '\0';
    feed->pos += count;
    return out;
}

// Gives every REQUEST-STATUS value of the component and its sub-components a text of its own, kept in `texts`.
void own_request_status_texts(icalcomponent* top, std::deque<std::string>& texts) {
    std::vector<icalcomponent*> pending{top};
    while (!pending.empty()) {
        icalcomponent* component = pending.back();
        pending.pop_back();
        for (icalproperty* property = icalcomponent_get_first_property(component, ICAL_REQUESTSTATUS_PROPERTY);
             property != nullptr; property = icalcomponent_get_next_property(component, ICAL_REQUESTSTATUS_PROPERTY)) {
            icalreqstattype status = icalproperty_get_requeststatus(property);
            if (status.debug != nullptr) {
                status.debug = texts.emplace_back(status.debug).c_str();
                icalproperty_set_requeststatus(property, status);
            }
        }
        for (icalcomponent* child = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT); child != nullptr;
             child = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT)) {
            pending.push_back(child);
        }
    }
}

void remove_request_status(icalcomponent* top) {
    std::vector<icalcomponent*> pending{top};
    while (!pending.empty()) {
        icalcomponent* component = pending.back();
        pending.pop_back();
        while (icalproperty* property = icalcomponent_get_first_property(component, ICAL_REQUESTSTATUS_PROPERTY)) {
            icalcomponent_remove_property(component, property);
            icalproperty_free(property);
        }
        for (icalcomponent* child = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT); child != nullptr;
             child = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT)) {
            pending.push_back(child);
        }
    }
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view without_outer_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// libical drops the blanks around every value it reads; a summary or description keeps them, as the file has them.
// Each written value is matched with libical's value of the same property in order, and taken only when the two
// differ by those blanks alone.
void restore_outer_blanks(icalcomponent* component, std::string_view text) {
    std::vector<std::string> summaries;
    std::vector<std::string> descriptions;
    for_each_own_property(text, [&](const RawProperty& property) {
        const bool summary = property.name == "SUMMARY";
        if ((summary || property.name == "DESCRIPTION") && !property.value.empty() &&
            (is_blank(property.value.front()) || is_blank(property.value.back()))) {
            (summary ? summaries : descriptions).push_back(unescape_text(property.value));
        }
    });
    const auto restore = [component](icalproperty_kind kind, const std::vector<std::string>& written,
                                     const char* (*get)(const icalproperty*), void (*set)(icalproperty*, const char*)) {
        std::size_t next = 0;
        for (icalproperty* property = icalcomponent_get_first_property(component, kind);
             property != nullptr && next < written.size();
             property = icalcomponent_get_next_property(component, kind)) {
            const char* value = get(property);
            if (value != nullptr && without_outer_blanks(written[next]) == value) {
                set(property, written[next++].c_str());
            }
        }
    };
    if (!summaries.empty()) {
        restore(ICAL_SUMMARY_PROPERTY, summaries, icalproperty_get_summary, icalproperty_set_summary);
    }
    if (!descriptions.empty()) {
        restore(ICAL_DESCRIPTION_PROPERTY, descriptions, icalproperty_get_description, icalproperty_set_description);
    }
}

}  // namespace

std::string balanced_component_text(std::string_view raw, ComponentCounts* counts) {
    std::string out;
    out.reserve(raw.size() + 64);
    std::vector<std::string> open;
    bool started = false;
    PhysicalLines lines(raw);
    FoldedLine line;
    std::string_view physical;
    while (lines.next(physical)) {
        line.pieces.assign(1, physical);
        while (lines.next_continues() && lines.next(physical)) {
            line.pieces.push_back(physical);
        }
        const LineKind kind = kind_of(line);
        if (kind.name == "BEGIN" && !kind.component.empty()) {
            started = true;
            open.push_back(kind.component);
            append_line(out, line);
            continue;
        }
        if (!started || open.empty()) {
            continue;
        }
        if (kind.name == "END") {
            std::size_t match = open.size();
            while (match > 0 && open[match - 1] != kind.component) {
                --match;
            }
            if (match == 0) {
                continue;
            }
            while (open.size() > match) {
                out += "END:" + open.back() + "\r\n";
                open.pop_back();
            }
            append_line(out, line);
            open.pop_back();
            if (open.empty()) {
                break;
            }
            continue;
        }
        if (counts != nullptr) {
            const PropertyCopies copies = property_copies(line, kind.name);
            counts->properties += copies.values;
            counts->parameters += copies.parameters * copies.values;
            counts->most_parameters_on_one = std::max(counts->most_parameters_on_one, copies.parameters);
            counts->parameter_bytes += copies.parameter_bytes * copies.values;
            if (kind.name == "REQUEST-STATUS") {
                ++counts->request_statuses;
            }
        }
        append_line(out, line);
    }
    while (!open.empty()) {
        out += "END:" + open.back() + "\r\n";
        open.pop_back();
    }
    return out;
}

std::string limit_exceeded(const ComponentCounts& counts) {
    if (counts.properties > MAX_PROPERTIES_PER_COMPONENT) {
        return "More than " + std::to_string(MAX_PROPERTIES_PER_COMPONENT) + " properties and list values";
    }
    if (counts.most_parameters_on_one > MAX_PARAMETERS_PER_PROPERTY) {
        return "More than " + std::to_string(MAX_PARAMETERS_PER_PROPERTY) + " parameters on one property";
    }
    if (counts.parameters > MAX_PARAMETERS_PER_COMPONENT) {
        return "More than " + std::to_string(MAX_PARAMETERS_PER_COMPONENT) +
               " parameters (each value of a list carries its property's own)";
    }
    if (counts.parameter_bytes > MAX_PARAMETER_BYTES_PER_COMPONENT) {
        return "More than " + std::to_string(MAX_PARAMETER_BYTES_PER_COMPONENT / (1024 * 1024)) +
               " MiB of parameters (each value of a list carries its property's own)";
    }
    if (counts.request_statuses > MAX_REQUEST_STATUSES) {
        return "More than " + std::to_string(MAX_REQUEST_STATUSES) + " REQUEST-STATUS properties";
    }
    return {};
}

icalcomponent* ParsedComponent::release_without_request_status() {
    if (component_ != nullptr) {
        remove_request_status(component_.get());
    }
    return component_.release();
}

ParsedComponent parse_component_text(std::string_view text) {
    ParsedComponent parsed;
    ComponentCounts counts;
    const std::string balanced = balanced_component_text(text, &counts);
    if (parsed.problem_ = limit_exceeded(counts); !parsed.problem_.empty()) {
        return parsed;
    }
    icalparser* parser = icalparser_new();
    if (parser == nullptr) {
        parsed.problem_ = "Out of memory";
        return parsed;
    }
    LibicalMessages messages;
    const icalerrorstate previous = icalerror_get_error_state(ICAL_MALFORMEDDATA_ERROR);
    icalerror_set_error_state(ICAL_MALFORMEDDATA_ERROR, ICAL_ERROR_NONFATAL);
    LineFeed feed{balanced};
    icalparser_set_gen_data(parser, &feed);
    parsed.component_.reset(icalparser_parse(parser, feed_line));
    icalerror_set_error_state(ICAL_MALFORMEDDATA_ERROR, previous);
    icalparser_free(parser);
    if (parsed.component_ == nullptr) {
        const std::string complaint = messages.first();
        parsed.problem_ = complaint.empty() ? "libical could not read it" : "libical could not read it: " + complaint;
        return parsed;
    }
    own_request_status_texts(parsed.component_.get(), parsed.request_status_texts_);
    restore_outer_blanks(parsed.component_.get(), balanced);
    return parsed;
}

}  // namespace calyvex::calendar_engine
