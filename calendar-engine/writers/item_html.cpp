/*
 * Builds the HTML alternative of an item message. item_fields_html makes an escaped subject
 * heading over the preview run through html_paragraphs, and html_document wraps a body in a page
 * whose CSP meta allows only inline styles and data: images.
 */
#include "calendar-engine/writers/item_html.h"

#include "calendar-engine/writers/text/html_text.h"

namespace calyvex::calendar_engine::writers {

std::string item_fields_html(const CalendarItem& item) {
    // An empty subject shows as "(no subject)", so the heading is never empty.
    std::string out =
        "<h1>" + html_escape(item.subject.empty() ? std::string("(no subject)") : item.subject) + "</h1>\n";
    out += "<p>" + html_paragraphs(item.preview) + "</p>\n";
    return out;
}

std::string html_document(std::string_view title, std::string_view body_html) {
    std::string out =
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
        "img-src data:\">\n<title>";
    out += html_escape(title);
    out += "</title>\n</head>\n<body>\n";
    out += body_html;
    out += "</body>\n</html>\n";
    return out;
}

}  // namespace calyvex::calendar_engine::writers
