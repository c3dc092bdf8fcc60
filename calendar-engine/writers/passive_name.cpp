/*
 * Decides whether a saved attachment would open in a browser as a live document, and renames it if
 * so. browser_would_render asks three questions in turn: does the media type match exactly or end
 * in "+xml", does the extension after the last dot match, and do the leading bytes match a markup
 * beginning. Any one of them is enough. passive_file_name uses that answer to append ".txt" unless
 * the name already ends with it, cutting the name first so the suffix still fits within
 * MAX_NAME_BYTES.
 */
#include "calendar-engine/writers/passive_name.h"

#include "calendar-engine/safe_name.h"
#include "calendar-engine/text.h"

namespace calyvex::calendar_engine::writers {
namespace {

constexpr std::string_view DOCUMENT_TYPES[] = {
    "text/html",
    "application/xhtml+xml",
    "image/svg+xml",
    "text/xml",
    "application/xml",
    "text/xsl",
    "text/javascript",
    "application/javascript",
    "text/ecmascript",
    "application/ecmascript",
    "application/x-javascript",
};

constexpr std::string_view DOCUMENT_EXTENSIONS[] = {
    "html", "htm", "shtml", "xhtml", "xht", "xhtm", "svg", "svgz", "xml", "xsl", "xslt", "js", "mjs",
};

// The beginnings after which a browser takes bytes of unknown type for a document (the HTML and XML patterns of the
// MIME sniffing standard, plus SVG's own root).
constexpr std::string_view MARKUP_STARTS[] = {
    "<!doctype html", "<html",  "<head", "<script", "<iframe", "<h1", "<div", "<font", "<table", "<a",
    "<style",         "<title", "<b",    "<body",   "<br",     "<p",  "<!--", "<?xml", "<svg",
};

bool is_document_type(std::string_view media_type) {
    // The type is compared lower-cased, so "Text/HTML" matches.
    const std::string type = ascii_lower(media_type);
    for (std::string_view known : DOCUMENT_TYPES) {
        if (type == known) {
            return true;
        }
    }
    // Any subtype ending in "+xml", such as "application/rss+xml", counts even though it is not in
    // the list.
    return type.ends_with("+xml");
}

bool has_document_extension(std::string_view name) {
    // Only the text after the last dot is the extension: "page.html.bak" gives "bak" and no match,
    // while "invite.HTM" gives "htm". A name ending in a dot gives an empty extension, which
    // matches nothing.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    const std::string extension = ascii_lower(name.substr(dot + 1));
    for (std::string_view known : DOCUMENT_EXTENSIONS) {
        if (extension == known) {
            return true;
        }
    }
    return false;
}

bool ends_a_tag_name(char c) {
    return c == ' ' || c == '>' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '/';
}

bool sniffs_as_markup(std::string_view bytes) {
    // Only the first 1024 bytes are examined, and a leading byte-order mark is removed before the
    // pattern check.
    std::string_view rest = bytes.substr(0, 1024);
    for (std::string_view bom : {"\xEF\xBB\xBF", "\xFE\xFF", "\xFF\xFE"}) {
        if (rest.starts_with(bom)) {
            rest.remove_prefix(bom.size());
        }
    }
    // UTF-16 text would hide its markup behind NUL bytes; they say nothing to the pattern, so they go.
    std::string narrowed;
    for (char c : rest) {
        if (c != '\0') {
            narrowed += c;
        }
    }
    std::string_view text = narrowed;
    // Leading whitespace is skipped, so markup that starts after blank lines still counts.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                             text.front() == '\r' || text.front() == '\f')) {
        text.remove_prefix(1);
    }
    // Every pattern is far shorter than 32 characters, so lower-casing just this head is enough to
    // compare them all.
    const std::string head = ascii_lower(text.substr(0, 32));
    for (std::string_view start : MARKUP_STARTS) {
        if (head.starts_with(start)) {
            const bool open_ended = start == "<!--" || start == "<?xml";
            // A tag pattern counts only when a character that ends a tag name follows it. "<b>"
            // and "<a href" match, while "<bogus" fails on "<b" and "<br>" is caught by its own
            // "<br". A tag pattern with nothing after it in the head does not match. Comments and
            // XML declarations match on their start alone.
            if (open_ended || (head.size() > start.size() && ends_a_tag_name(head[start.size()]))) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

bool browser_would_render(const Attachment& attachment, std::string_view name, std::string_view bytes) {
    return is_document_type(attachment.media_type) || has_document_extension(name) || sniffs_as_markup(bytes);
}

std::string passive_file_name(const Attachment& attachment, std::string_view name, std::string_view bytes) {
    constexpr std::string_view SUFFIX = ".txt";
    // A name like "notes.TXT" keeps its name even when its bytes sniff as markup, because it
    // already opens as text. A file that none of the checks flag is also left as it is.
    if (!browser_would_render(attachment, name, bytes) || ascii_lower(name).ends_with(SUFFIX)) {
        return std::string(name);
    }
    // For example, "invite.html" becomes "invite.html.txt". The name is first cut to leave four
    // bytes for the suffix.
    return cut_component(name, MAX_NAME_BYTES - SUFFIX.size()) + std::string(SUFFIX);
}

}  // namespace calyvex::calendar_engine::writers
