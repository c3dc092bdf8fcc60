/*
 * Escapes text for HTML: html_escape swaps each of the five special characters for its entity, and
 * html_paragraphs escapes each line on its own and joins the lines with <br> and a newline.
 */
#include "calendar-engine/writers/text/html_text.h"

namespace calyvex::calendar_engine::writers {

std::string html_escape(std::string_view text) {
    std::string out;
    // One eighth extra leaves room for a few entities before the string must grow.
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
    // Start may equal the size, so a text ending in a newline still ends in "<br>\n" and an empty
    // text gives an empty result.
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

}  // namespace calyvex::calendar_engine::writers
