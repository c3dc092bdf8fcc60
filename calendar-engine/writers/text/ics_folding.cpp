/*
 * Rewrites iCalendar text so that every content line is folded afresh. refold_ics splits the input
 * into physical lines on CR, LF or CRLF and joins continuation lines that start with a blank into
 * one logical line. It then hands each finished logical line to append_folded_line, which cuts it
 * into CRLF-ended pieces of at most 75 octets.
 */
#include "calendar-engine/writers/text/ics_folding.h"

namespace calyvex::calendar_engine::writers {
namespace {

constexpr std::size_t max_octets = 75;

bool is_continuation_byte(unsigned char c) {
    return (c & 0xc0) == 0x80;
}

}  // namespace

void append_folded_line(std::string& out, std::string_view line) {
    // The first physical line holds 75 octets; each continuation starts with a blank, leaving 74 for text.
    std::size_t room = max_octets;
    while (line.size() > room) {
        std::size_t cut = room;
        // Backs off while line[cut] is a UTF-8 continuation byte, so each piece ends between
        // characters. With 60 three-octet characters after "SUMMARY:", the first cut lands at 74
        // and the next at 72, giving physical lines of 74, 73 and 43 octets.
        while (cut > 0 && is_continuation_byte(static_cast<unsigned char>(line[cut]))) {
            --cut;
        }
        // This happens only when every byte back to the start is a continuation byte; the piece is
        // then cut hard at the limit.
        if (cut == 0) {
            cut = room;
        }
        out.append(line.substr(0, cut));
        out += "\r\n ";
        line.remove_prefix(cut);
        room = max_octets - 1;
    }
    out.append(line);
    out += "\r\n";
}

std::string refold_ics(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    std::string logical;
    bool have_line = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        std::string_view physical =
            text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (end == std::string_view::npos) {
            pos = text.size();
        } else {
            pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
        }
        // A blank-led line continues only a non-empty logical line, and just its first blank is
        // dropped: "B:2" followed by "  3" gives "B:2 3".
        if (!physical.empty() && (physical.front() == ' ' || physical.front() == '\t') && have_line) {
            logical.append(physical.substr(1));
            continue;
        }
        if (have_line) {
            append_folded_line(out, logical);
        }
        logical.assign(physical);
        // An empty physical line is never written, and it ends any logical line before it.
        have_line = !physical.empty();
    }
    if (have_line) {
        append_folded_line(out, logical);
    }
    return out;
}

}  // namespace calyvex::calendar_engine::writers
