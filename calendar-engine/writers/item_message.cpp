/*
 * Builds one item as a MIME mail message. item_message writes the RFC 5322 headers, then a
 * multipart/mixed of a plain/HTML alternative, the item as a one-item text/calendar VCALENDAR and
 * one base64 part per carried attachment. Each boundary is hashed from the parts it separates, so
 * one item always yields the same bytes. parse_person and split_people undo the record forms of
 * From and To.
 */
#include "calendar-engine/writers/item_message.h"

#include <cstdio>
#include <ctime>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "calendar-engine/writers/ics_item.h"
#include "calendar-engine/writers/item_html.h"
#include "calendar-engine/writers/text/mime_text.h"
#include "calendar-engine/writers/text/naming.h"
#include "calendar-engine/writers/text/record_time.h"
#include "platform/fnv1a.h"

namespace calyvex::calendar_engine::writers {
namespace {

// The .invalid top-level domain is reserved and never resolves.
constexpr std::string_view fallback_address = "calendar@calyvex.invalid";

// Uses fixed English tables rather than the locale, in UTC: 0 gives "Thu, 01 Jan 1970 00:00:00
// +0000".
std::string rfc5322_date(std::int64_t unix_seconds) {
    std::time_t time = static_cast<std::time_t>(unix_seconds);
    std::tm parts{};
    gmtime_r(&time, &parts);
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[parts.tm_wday], parts.tm_mday,
                  months[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

// A text part: 7bit when it can travel so, else base64.
std::string text_part(std::string_view content_type, std::string_view text) {
    std::string crlf = to_crlf(text);
    std::string out = "Content-Type: " + std::string(content_type) + "\r\n";
    if (is_7bit_text(crlf)) {
        out += "Content-Transfer-Encoding: 7bit\r\n\r\n" + crlf;
        // The next delimiter line follows the part directly, so the body must end its last line.
        if (!crlf.ends_with("\r\n")) {
            out += "\r\n";
        }
    } else {
        out += "Content-Transfer-Encoding: base64\r\n\r\n" + base64_encode(crlf, 76);
    }
    return out;
}

// A boundary that none of the parts it separates holds. It is derived from their bytes, so one item always gives the
// same message (a resumed run writes the same bytes), and a calendar text cannot know it in advance; should a part
// still hold it, the next one is derived with a counter.
std::string boundary_for(std::string_view kind, const std::vector<std::string>& parts) {
    // Attempt 0 hashes the parts alone; each later attempt also hashes its number, giving a new
    // candidate.
    for (unsigned attempt = 0;; ++attempt) {
        platform::Fnv1a64 hash;
        for (const std::string& part : parts) {
            hash.add(part);
            // A NUL after each part keeps ["ab","c"] and ["a","bc"] from hashing alike.
            hash.add(std::string_view("\0", 1));
        }
        if (attempt > 0) {
            hash.add(std::to_string(attempt));
        }
        std::string boundary = "=_calyvex_" + std::string(kind) + "_" + hash.hex();
        bool held = false;
        for (const std::string& part : parts) {
            held = held || part.find(boundary) != std::string::npos;
        }
        if (!held) {
            return boundary;
        }
    }
}

// The body of a multipart entity: each part after its delimiter line, then the closing delimiter.
std::string multipart_body(std::string_view boundary, const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) {
        // Each part is written right after its delimiter, so its text must bring its own headers
        // and blank line.
        out += "--" + std::string(boundary) + "\r\n" + part;
    }
    out += "--" + std::string(boundary) + "--\r\n";
    return out;
}

std::string html_alternative(const CalendarItem& item) {
    return html_document(item.subject, item_fields_html(item));
}

}  // namespace

// Splits the record form "Name <address>" (or a bare address or other value) back into its parts.
Person parse_person(std::string_view text) {
    if (text.ends_with('>')) {
        std::size_t open = text.rfind('<');
        if (open != std::string_view::npos) {
            std::string_view name = text.substr(0, open);
            while (name.ends_with(' ')) {
                name.remove_suffix(1);
            }
            return {std::string(name), std::string(text.substr(open + 1, text.size() - open - 2))};
        }
    }
    return {"", std::string(text)};
}

// Empty pieces between separators stay, but a trailing "; " adds none: "a; " gives ["a"], "a; ; b"
// gives ["a", "", "b"], and "" gives no people.
std::vector<std::string> split_people(std::string_view joined) {
    std::vector<std::string> people;
    while (!joined.empty()) {
        std::size_t cut = joined.find("; ");
        people.emplace_back(joined.substr(0, cut));
        if (cut == std::string_view::npos) {
            break;
        }
        joined.remove_prefix(cut + 2);
    }
    return people;
}

std::int64_t message_unix_time(const CalendarItem& item, std::int64_t fallback_unix_seconds) {
    if (auto moment = record_time_to_unix(item.date)) {
        return *moment;
    }
    return fallback_unix_seconds;
}

std::string organizer_address(const CalendarItem& item) {
    std::string address = parse_person(item.from).address;
    // Requires an '@' and no space, tab or angle bracket, so a name-only From gives "".
    if (address.empty() || address.find_first_of(" \t<>") != std::string::npos ||
        address.find('@') == std::string::npos) {
        return {};
    }
    return address;
}

std::string single_item_calendar(const ItemToWrite& item, const WriteSettings& settings, std::string_view method) {
    std::string out = calendar_header(settings.calendar_name, method);
    // Without zone_text no VTIMEZONE is written and written_zones is unset, so every TZID stays as
    // it stands.
    if (settings.zone_text) {
        const auto written = written_zones(settings, item.item.calendar_index);
        std::set<std::string> names;
        for (const auto& tzid : tzids_used(item.raw)) {
            // Two TZIDs may stand for one zone, written once.
            if (const std::string name = written(tzid); !name.empty() && names.insert(name).second) {
                out += settings.zone_text(tzid, item.item.calendar_index);
            }
        }
    }
    // Inline attachments stay only when the message also carries attachments as parts.
    out += serialize_item(item, {.keep_inline_attachments = !item.carried.empty(),
                                 .keep_html_description = false,
                                 .written_zone = written_zones(settings, item.item.calendar_index)});
    out += "END:VCALENDAR\r\n";
    return out;
}

std::string item_message(const ItemToWrite& item, const WriteSettings& settings) {
    const CalendarItem& calendar_item = item.item;

    std::string out;
    Person organizer = parse_person(calendar_item.from);
    out += "From: " + format_mailbox(organizer.name, organizer.address, fallback_address) + "\r\n";
    // An empty To gives no people, so the To header is left out.
    std::vector<std::string> attendees = split_people(calendar_item.to);
    if (!attendees.empty()) {
        out += "To: ";
        for (std::size_t i = 0; i < attendees.size(); ++i) {
            Person attendee = parse_person(attendees[i]);
            // Each later mailbox follows a comma, CRLF and space, starting a folded continuation
            // line of its own.
            out += (i == 0 ? "" : ",\r\n ") + format_mailbox(attendee.name, attendee.address, fallback_address);
        }
        out += "\r\n";
    }
    out += "Subject: " + encode_header_text(calendar_item.subject) + "\r\n";
    out += "Date: " + rfc5322_date(message_unix_time(calendar_item, settings.fallback_unix_seconds)) + "\r\n";
    out += "Message-ID: <" + calendar_item.id + "@calyvex.invalid>\r\n";
    out += "MIME-Version: 1.0\r\n";

    const std::vector<std::string> alternatives{
        text_part("text/plain; charset=utf-8", calendar_item.preview),
        text_part("text/html; charset=utf-8", html_alternative(calendar_item)),
    };
    const std::string alternative = boundary_for("alt", alternatives);
    std::vector<std::string> parts{
        "Content-Type: multipart/alternative; boundary=\"" + alternative + "\"\r\n\r\n" +
            multipart_body(alternative, alternatives),
        text_part("text/calendar; method=PUBLISH; charset=utf-8", single_item_calendar(item, settings, "PUBLISH")),
    };
    // carried holds indexes into the item's attachments, and carried_bytes holds each one's bytes
    // at the same position.
    for (std::size_t i = 0; i < item.carried.size(); ++i) {
        const Attachment& attachment = calendar_item.attachments[item.carried[i]];
        std::string name = attachment_file_name(attachment, item.carried[i]);
        parts.push_back("Content-Type: " + attachment.media_type + "\r\nContent-Transfer-Encoding: base64\r\n" +
                        "Content-Disposition: attachment; " + filename_parameter(name) + "\r\n\r\n" +
                        base64_encode(item.carried_bytes[i], 76));
    }
    // Hashed over every part, the first included, so the mixed boundary cannot equal the alt
    // boundary, which that part holds.
    const std::string mixed = boundary_for("mixed", parts);
    out += "Content-Type: multipart/mixed; boundary=\"" + mixed + "\"\r\n\r\n";
    out += multipart_body(mixed, parts);
    return out;
}

}  // namespace calyvex::calendar_engine::writers
