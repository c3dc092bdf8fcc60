/*
 * Turns plain text into text that can go into HTML or a URL. html_escape replaces the five markup
 * characters. html_paragraphs escapes each line and joins the lines with <br>.
 * percent_encode_component keeps only the unreserved URL bytes.
 */
#include "calendar-engine/writers/html_text.h"

namespace calyvex::calendar_engine::writers {

std::string html_escape(std::string_view text) {
    std::string out;
    // Reserves an extra eighth as room for entities, so most texts do not reallocate.
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string html_paragraphs(std::string_view text) {
    std::string out;
    std::size_t start = 0;
    // Each pass handles one line. The piece after the last newline, which is empty when the text
    // ends in one, is escaped and ends the loop: "a\n" gives "a<br>\n", and empty text gives empty
    // output.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            out += html_escape(text.substr(start));
            break;
        }
        out += html_escape(text.substr(start, end - start));
        out += "<br>\n";
        start = end + 1;
    }
    return out;
}

std::string percent_encode_component(std::string_view component) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : component) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The byte's high and low nibbles index the hex digits: a space (0x20) becomes %20 and
            // a byte 0xC3 becomes %C3. Reading the bytes as unsigned keeps the high bytes from
            // becoming negative indexes.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace calyvex::calendar_engine::writers
