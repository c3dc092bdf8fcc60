/*
 * Picks an attachment's media type in three steps. A FMTTYPE that passes is_plain_media_type is
 * returned lower-cased. Otherwise the text after the file name's last dot, lower-cased, is looked
 * up in BY_EXTENSION. Otherwise the answer is "application/octet-stream". A FMTTYPE with
 * parameters, such as "text/plain; charset=utf-8", fails the check because ';' and the space are
 * not token characters, so it falls back to the extension.
 */
#include "calendar-engine/reader/media_type.h"

#include <utility>

#include "calendar-engine/text.h"

namespace calyvex::calendar_engine {
namespace {

// Only printable ASCII other than the space and the separators listed below counts as a token
// character.
bool is_token_char(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F) {
        return false;
    }
    return std::string_view("()<>@,;:\\\"/[]?=").find(c) == std::string_view::npos;
}

// "image/PNG" passes. "image/" fails on the trailing slash, and "a/b/c" fails because only the
// first '/' is exempt.
bool is_plain_media_type(std::string_view text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == text.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i != slash && !is_token_char(text[i])) {
            return false;
        }
    }
    return true;
}

constexpr std::pair<std::string_view, std::string_view> BY_EXTENSION[] = {
    {"pdf", "application/pdf"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"svg", "image/svg+xml"},
    {"bmp", "image/bmp"},
    {"txt", "text/plain"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"csv", "text/csv"},
    {"ics", "text/calendar"},
    {"vcf", "text/vcard"},
    {"xml", "application/xml"},
    {"json", "application/json"},
    {"zip", "application/zip"},
    {"eml", "message/rfc822"},
    {"mp3", "audio/mpeg"},
    {"wav", "audio/wav"},
    {"mp4", "video/mp4"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
};

}  // namespace

std::string attachment_media_type(std::string_view fmttype, std::string_view file_name) {
    if (is_plain_media_type(fmttype)) {
        return ascii_lower(fmttype);
    }
    // A name without a dot gets no guess. "report." looks up "", and "x.tar.gz" looks up "gz", and
    // neither is listed.
    const std::size_t dot = file_name.rfind('.');
    if (dot != std::string_view::npos) {
        const std::string extension = ascii_lower(file_name.substr(dot + 1));
        for (const auto& [known, type] : BY_EXTENSION) {
            if (extension == known) {
                return std::string(type);
            }
        }
    }
    return "application/octet-stream";
}

}  // namespace calyvex::calendar_engine
