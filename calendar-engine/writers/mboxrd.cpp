/*
 * Builds one mboxrd entry. It writes the From separator with the sender and an asctime-style UTC
 * date. It then splits the message at each LF, dropping a CR before it, and writes every line back
 * with a lone LF, adding a '>' to any line that matches ^>*From. An empty line closes the entry.
 */
#include "calendar-engine/writers/mboxrd.h"

#include <ctime>

namespace calyvex::calendar_engine::writers {
namespace {

// All leading '>' are skipped, so ">>From x" also gets one more and becomes ">>>From x". A reader
// can then strip one '>' from each such line to get the message back.
bool needs_quoting(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && line[i] == '>') {
        ++i;
    }
    return line.substr(i).starts_with("From ");
}

std::string asctime_utc(std::int64_t unix_seconds) {
    std::time_t time = static_cast<std::time_t>(unix_seconds);
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[64];
    // %e pads the day with a space, as in "Mon Jul  1 10:00:00 2024".
    std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &parts);
    return text;
}

}  // namespace

std::string mboxrd_entry(std::string_view sender, std::int64_t unix_seconds, std::string_view message) {
    std::string out = "From ";
    out += sender.empty() ? std::string_view("MAILER-DAEMON") : sender;
    out += ' ';
    out += asctime_utc(unix_seconds);
    out += '\n';
    std::size_t start = 0;
    while (start < message.size()) {
        std::size_t end = message.find('\n', start);
        // A last line without LF still gets one. A message that ends in LF gives no extra empty
        // line, because the loop stops at the end.
        std::size_t next = end == std::string_view::npos ? message.size() : end + 1;
        std::string_view line = message.substr(start, (end == std::string_view::npos ? message.size() : end) - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (needs_quoting(line)) {
            out += '>';
        }
        out += line;
        out += '\n';
        start = next;
    }
    out += '\n';
    return out;
}

}  // namespace calyvex::calendar_engine::writers
