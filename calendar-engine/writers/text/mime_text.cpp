#include "calendar-engine/writers/text/mime_text.h"

#include <algorithm>

#include "calendar-engine/base64.h"
#include "calendar-engine/text.h"

namespace calyvex::calendar_engine::writers {
namespace {

bool is_plain_ascii(std::string_view text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c > 0x7e) {
            return false;
        }
    }
    return true;
}

bool is_atext(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return std::string_view("!#$%&'*+-/=?^_`{|}~.").find(static_cast<char>(c)) != std::string_view::npos;
}

// Longer than any address a mail system takes (RFC 5321), and a header line could not hold it unfolded.
constexpr std::size_t MAX_ADDRESS_LENGTH = 254;
// Plain header text longer than this goes as encoded words, which fold; a quoted name or plain text does not.
constexpr std::size_t MAX_UNFOLDED_TEXT = 900;

bool is_plain_address(std::string_view address) {
    std::size_t at = address.find('@');
    if (address.size() > MAX_ADDRESS_LENGTH || at == std::string_view::npos || at == 0 || at + 1 == address.size() ||
        address.find('@', at + 1) != std::string_view::npos) {
        return false;
    }
    for (unsigned char c : address) {
        if (c != '@' && !is_atext(c)) {
            return false;
        }
    }
    return address.front() != '.' && address.back() != '.';
}

// An address of one word without "@" ("frontdesk"), which calendars use for local mailboxes: it goes into the angle
// brackets as written, where a plain address would.
bool is_bare_local_part(std::string_view address) {
    if (address.empty() || address.size() > MAX_ADDRESS_LENGTH || address.front() == '.' || address.back() == '.') {
        return false;
    }
    return std::all_of(address.begin(), address.end(), [](unsigned char c) { return is_atext(c); });
}

std::size_t utf8_sequence_length(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if ((lead & 0xe0) == 0xc0) {
        return 2;
    }
    if ((lead & 0xf0) == 0xe0) {
        return 3;
    }
    return 4;
}

std::string quoted_display_name(std::string_view name) {
    bool needs_quotes = false;
    for (unsigned char c : name) {
        if (!is_atext(c) && c != ' ') {
            needs_quotes = true;
        }
    }
    if (!needs_quotes) {
        return std::string(name);
    }
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}

// RFC 2047 "B" encoded words of UTF-8, each at most 75 characters and never splitting a character, separated by
// CRLF + blank.
std::string encoded_words(std::string_view text) {
    // "=?utf-8?B?" + "?=" leave 63 characters of base64 in a 75-character word: 45 bytes of text at most.
    constexpr std::size_t max_chunk = 45;
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size()) {
            std::size_t next = end + utf8_sequence_length(static_cast<unsigned char>(text[end]));
            if (next - start > max_chunk) {
                break;
            }
            end = std::min(next, text.size());
        }
        if (end == start) {
            end = std::min(text.size(), start + 1);
        }
        if (!out.empty()) {
            out += "\r\n ";
        }
        out += "=?utf-8?B?" + base64_encode(text.substr(start, end - start)) + "?=";
        start = end;
    }
    return out;
}

}  // namespace

std::string base64_encode(std::string_view bytes, std::size_t line_length) {
    std::string flat = encode_base64(bytes);
    if (line_length == 0) {
        return flat;
    }
    std::string out;
    out.reserve(flat.size() + flat.size() / line_length * 2 + 2);
    for (std::size_t start = 0; start < flat.size(); start += line_length) {
        out.append(flat, start, line_length);
        out += "\r\n";
    }
    return out;
}

std::string encode_header_text(std::string_view text) {
    // Long plain text is encoded too: encoded words are the one way to fold a header that has no blanks. So is text
    // that begins or ends with a blank, which a reader would take for the space around the header's value.
    const bool outer_blank =
        !text.empty() && (text.front() == ' ' || text.front() == '\t' || text.back() == ' ' || text.back() == '\t');
    if (is_plain_ascii(text) && text.size() <= MAX_UNFOLDED_TEXT && !outer_blank) {
        return std::string(text);
    }
    return encoded_words(text);
}

std::string format_mailbox(std::string_view name, std::string_view address, std::string_view fallback_address) {
    std::string display(name);
    std::string mailbox(address);
    if (!is_plain_address(mailbox)) {
        if (display.empty()) {
            display = mailbox;
        }
        if (!is_bare_local_part(mailbox)) {
            mailbox = std::string(fallback_address);
        }
    }
    if (display.empty()) {
        return mailbox;
    }
    std::string shown = is_plain_ascii(display) ? quoted_display_name(display) : encoded_words(display);
    // The mailbox shares its line with the name's last piece.
    if (shown.size() + mailbox.size() > MAX_UNFOLDED_TEXT) {
        shown = encoded_words(display);
    }
    return shown + " <" + mailbox + ">";
}

std::string filename_parameter(std::string_view name) {
    bool simple = is_plain_ascii(name);
    for (char c : name) {
        if (c == '"' || c == '\\' || c == '%' || c == '\'') {
            simple = false;
        }
    }
    if (simple) {
        return "filename=\"" + std::string(name) + "\"";
    }
    // Unreserved URL characters are all RFC 2231 attribute characters, so URL percent-encoding serves.
    return "filename*=utf-8''" + percent_encode(name);
}

bool is_7bit_text(std::string_view text) {
    std::size_t line = 0;
    for (unsigned char c : text) {
        if (c == '\n' || c == '\r') {
            line = 0;
            continue;
        }
        if ((c < 0x20 && c != '\t') || c > 0x7e || ++line > 998) {
            return false;
        }
    }
    return true;
}

std::string to_crlf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace calyvex::calendar_engine::writers
