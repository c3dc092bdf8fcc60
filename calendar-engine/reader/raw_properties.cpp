/*
 * Reads a component's text without libical. for_each_unfolded_line joins folded physical lines
 * into logical ones, split_property cuts each line into name, params and value, and
 * OwnPropertyFilter counts BEGIN and END so that only the lines at depth 1 come out.
 * for_each_own_property chains these three. parameter_value and unfolded_text work on the same
 * unfolded lines. A filter's depth starts at zero, so it must see the component's own BEGIN first.
 */
#include "calendar-engine/reader/raw_properties.h"

#include "calendar-engine/text.h"

namespace calyvex::calendar_engine {
namespace {

// Where the physical line that starts at `from` ends. A plain scan, here and for a property's name: find_first_of
// looks its set up once for every byte.
std::size_t line_end(std::string_view raw, std::size_t from) {
    while (from < raw.size() && raw[from] != '\r' && raw[from] != '\n') {
        ++from;
    }
    return from;
}

}  // namespace

void for_each_unfolded_line(std::string_view raw, const std::function<void(const std::string&)>& line) {
    std::string current;
    bool have = false;
    std::size_t at = 0;
    while (at < raw.size()) {
        const std::size_t stop = line_end(raw, at);
        const std::string_view physical = raw.substr(at, stop - at);
        at = stop;
        // CRLF, a lone CR and a lone LF each end one line; a CR directly followed by LF is taken
        // as one end, so "A\r\nB" gives two lines and not an empty one between them.
        if (at < raw.size() && raw[at] == '\r') {
            ++at;
            if (at < raw.size() && raw[at] == '\n') {
                ++at;
            }
        } else if (at < raw.size()) {
            ++at;
        }
        // A line that starts with a space or tab continues the previous one, without that one
        // blank; such a line with nothing before it starts a line of its own, blank kept.
        if (!physical.empty() && (physical.front() == ' ' || physical.front() == '\t') && have) {
            current.append(physical.substr(1));
            continue;
        }
        if (have) {
            line(current);
        }
        current.assign(physical);
        have = true;
    }
    if (have) {
        line(current);
    }
}

namespace {

RawProperty split_property(const std::string& text) {
    RawProperty property;
    std::size_t name_end = 0;
    while (name_end < text.size() && text[name_end] != ':' && text[name_end] != ';') {
        ++name_end;
    }
    property.name = ascii_upper(std::string_view(text).substr(0, name_end));
    bool quoted = false;
    std::size_t colon = std::string::npos;
    // Quotes toggle, so a ':' inside a quoted parameter value, as in "mailto:x", does not end the
    // parameters.
    for (std::size_t i = name_end; i < text.size(); ++i) {
        if (text[i] == '"') {
            quoted = !quoted;
        } else if (text[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    // Without a colon the value stays empty and the parameters take the rest of the line.
    if (colon == std::string::npos) {
        property.params = text.substr(name_end);
        return property;
    }
    property.params = text.substr(name_end, colon - name_end);
    property.value = text.substr(colon + 1);
    return property;
}

}  // namespace

std::optional<RawProperty> OwnPropertyFilter::own(const std::string& line) {
    RawProperty property = split_property(line);
    // The component's own BEGIN makes the depth 1; its sub-components' lines lie deeper and are
    // dropped until their END. An END at depth 0 leaves it at 0.
    if (property.name == "BEGIN") {
        ++depth_;
    } else if (property.name == "END") {
        if (depth_ > 0) {
            --depth_;
        }
    } else if (depth_ == 1) {
        return property;
    }
    return std::nullopt;
}

void for_each_own_property(std::string_view raw, const std::function<void(const RawProperty&)>& visit) {
    OwnPropertyFilter filter;
    for_each_unfolded_line(raw, [&](const std::string& text) {
        if (std::optional<RawProperty> property = filter.own(text)) {
            visit(*property);
        }
    });
}

std::string parameter_value(std::string_view params, std::string_view name) {
    std::size_t at = 0;
    while (at < params.size()) {
        // Parameters start at a ';'; bytes before the next one are passed over.
        if (params[at] != ';') {
            ++at;
            continue;
        }
        ++at;
        std::size_t end = at;
        bool quoted = false;
        while (end < params.size() && (quoted || params[end] != ';')) {
            if (params[end] == '"') {
                quoted = !quoted;
            }
            ++end;
        }
        const std::string_view param = params.substr(at, end - at);
        const std::size_t equals = param.find('=');
        if (equals != std::string_view::npos && equals_ignoring_case(param.substr(0, equals), name)) {
            std::string_view value = param.substr(equals + 1);
            // ;CN="Doe; J" gives the parameter CN="Doe; J" and the value Doe; J, because the
            // quoted ';' does not end it.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                value = value.substr(1, value.size() - 2);
            }
            // When a name repeats, the first occurrence wins.
            return std::string(value);
        }
        at = end;
    }
    return {};
}

std::string unfolded_text(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for_each_unfolded_line(raw, [&](const std::string& line) {
        // Every logical line ends with LF, whatever line end it had.
        out += line;
        out += '\n';
    });
    return out;
}

}  // namespace calyvex::calendar_engine
