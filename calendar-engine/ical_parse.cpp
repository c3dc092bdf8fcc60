/*
 * Feeds libical's parser one string through a line callback whose LineFeed state remembers where
 * the current line ends. The parser pulls pieces until the callback returns nullptr.
 * parse_component_text sets up that state and runs the parse with malformed-data errors made
 * nonfatal.
 */
#include "calendar-engine/ical_parse.h"

#include <cstring>

namespace calyvex::calendar_engine {
namespace {

struct LineFeed {
    std::string_view text;
    std::size_t pos = 0;
    std::size_t line_end = 0;  // one past the current line's LF, or the text's end
    bool have_line_end = false;
};

// The parser asks for at most size - 1 bytes at a time, up to and including the next LF.
char* feed_line(char* out, std::size_t size, void* data) {
    auto* feed = static_cast<LineFeed*>(data);
    // The end of the text, or a buffer too small for one byte plus its terminator, ends the feed.
    if (feed->pos >= feed->text.size() || size < 2) {
        return nullptr;
    }
    // The LF is searched for only once per line. Later pieces of a long line reuse line_end until
    // pos reaches it, so a 10 MB line costs one scan rather than one per piece.
    if (!feed->have_line_end || feed->line_end <= feed->pos) {
        const void* lf = std::memchr(feed->text.data() + feed->pos, '\n', feed->text.size() - feed->pos);
        feed->line_end = lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - feed->text.data()) + 1
                                       : feed->text.size();
        feed->have_line_end = true;
    }
    std::size_t count = feed->line_end - feed->pos;
    if (count > size - 1) {
        count = size - 1;
    }
    std::memcpy(out, feed->text.data() + feed->pos, count);
    out[count] = '\0';
    feed->pos += count;
    return out;
}

}  // namespace

icalcomponent* parse_component_text(std::string_view text) {
    LineFeed feed{text};
    icalparser* parser = icalparser_new();
    if (parser == nullptr) {
        return nullptr;
    }
    const icalerrorstate previous = icalerror_get_error_state(ICAL_MALFORMEDDATA_ERROR);
    // This state is nonfatal only around this parse, and the state found before it is put back
    // right after.
    icalerror_set_error_state(ICAL_MALFORMEDDATA_ERROR, ICAL_ERROR_NONFATAL);
    icalparser_set_gen_data(parser, &feed);
    icalcomponent* component = icalparser_parse(parser, feed_line);
    icalerror_set_error_state(ICAL_MALFORMEDDATA_ERROR, previous);
    icalparser_free(parser);
    return component;
}

}  // namespace calyvex::calendar_engine
