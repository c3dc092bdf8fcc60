/*
 * Builds and reads the text of an IMAP session. Outgoing mailbox names go from UTF-8 through
 * big-endian UTF-16 into modified base64, so imap_mailbox_name yields only printable ASCII that
 * imap_quoted can wrap. single_level_name keeps a calendar's name to one folder level. Responses
 * are cut into lines without CR LF by response_lines, the LIST and SEARCH readers take fields from
 * those lines, and tagged_status reads a single line; read_astring handles atoms and quoted
 * strings for the LIST readers. The two server-name checks stand apart and use inet_pton for
 * address literals.
 */
#include "calendar-engine/mail/imap_text.h"

#include <arpa/inet.h>

#include <cstdint>

namespace calyvex::calendar_engine::mail {
namespace {

// The base64 alphabet with ',' in place of '/'; modified_base64 indexes it with 6-bit values 0 to
// 63.
constexpr std::string_view MODIFIED_BASE64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";

// Tab, control bytes and every byte of a multi-byte UTF-8 sequence fall outside this range and get
// encoded.
bool is_direct(unsigned char byte) {
    return byte >= 0x20 && byte <= 0x7e && byte != '&';
}

// Reads one code point from valid UTF-8 (the engine's texts are already cleaned); a stray byte is taken as U+FFFD.
char32_t next_code_point(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte sets the count of continuation bytes and the mask keeps its payload: for C3
    // A9, value starts at 0x03 and ends as 0x03 << 6 | 0x29 = 0xE9.
    int extra = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : 0;
    char32_t value = extra == 3 ? lead & 0x07u : extra == 2 ? lead & 0x0fu : extra == 1 ? lead & 0x1fu : lead;
    ++at;
    if (lead >= 0x80 && extra == 0) {
        return U'\uFFFD';
    }
    for (; extra > 0; --extra) {
        // On a truncated sequence the breaking byte is not consumed, so it is read again as the
        // next lead.
        if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xc0) != 0x80) {
            return U'\uFFFD';
        }
        value = (value << 6) | (static_cast<unsigned char>(text[at]) & 0x3fu);
        ++at;
    }
    return value;
}

void append_utf16(std::vector<std::uint8_t>& units, char32_t code_point) {
    auto push = [&units](std::uint32_t unit) {
        units.push_back(static_cast<std::uint8_t>(unit >> 8));
        units.push_back(static_cast<std::uint8_t>(unit & 0xff));
    };
    // Outside the basic plane a surrogate pair: U+1F600 gives offset 0xF600, so 0xD800 + 0x3D =
    // 0xD83D and 0xDC00 + 0x200 = 0xDE00, each pushed high byte first.
    if (code_point >= 0x10000) {
        const std::uint32_t offset = code_point - 0x10000;
        push(0xd800 + (offset >> 10));
        push(0xdc00 + (offset & 0x3ff));
    } else {
        push(code_point);
    }
}

std::string modified_base64(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    // count stays below 6 after each inner loop, so only the low 13 bits ever matter and bits
    // shifted out of the 32-bit value do no harm.
    std::uint32_t bits = 0;
    int count = 0;
    for (std::uint8_t byte : bytes) {
        bits = (bits << 8) | byte;
        count += 8;
        while (count >= 6) {
            count -= 6;
            out += MODIFIED_BASE64[(bits >> count) & 0x3f];
        }
    }
    // Leftover bits are zero-padded on the right and no '=' follows: bytes 00 E9 give 000000
    // 001110, then 1001 plus 00, that is "AOk".
    if (count > 0) {
        out += MODIFIED_BASE64[(bits << (6 - count)) & 0x3f];
    }
    return out;
}

// Reads one atom or quoted string at `at`, moving past it; nullopt for anything else (a literal, NIL).
std::optional<std::string> read_astring(std::string_view line, std::size_t& at) {
    if (at >= line.size()) {
        return std::nullopt;
    }
    std::string value;
    if (line[at] == '"') {
        for (++at; at < line.size() && line[at] != '"'; ++at) {
            if (line[at] == '\\' && at + 1 < line.size()) {
                ++at;
            }
            value += line[at];
        }
        if (at >= line.size()) {
            return std::nullopt;
        }
        ++at;
        return value;
    }
    if (line[at] == '{') {
        return std::nullopt;
    }
    // An atom runs to a space or line end; one that starts on a space comes back empty, not
    // nullopt.
    while (at < line.size() && line[at] != ' ' && line[at] != '\r' && line[at] != '\n') {
        value += line[at++];
    }
    return value;
}

// Splits a response into its lines, without their CR LF.
std::vector<std::string_view> response_lines(std::string_view response) {
    std::vector<std::string_view> lines;
    while (!response.empty()) {
        const auto end = response.find('\n');
        std::string_view line = response.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        response.remove_prefix(end + 1);
    }
    return lines;
}

// The part of a "* LIST (flags) delimiter name" line after its flags, or npos.
std::size_t after_list_flags(std::string_view line) {
    if (!line.starts_with("* LIST (")) {
        return std::string_view::npos;
    }
    const auto close = line.find(')');
    // The flags end at the first ')'; close + 2 steps over it and the following space onto the
    // delimiter, and a line ending right after ')' gives npos.
    if (close == std::string_view::npos || close + 2 > line.size()) {
        return std::string_view::npos;
    }
    return close + 2;
}

}  // namespace

// Each maximal run of non-direct bytes becomes one &...- block holding all its code points, so
// "Über/Nächste" gets two blocks around the plain text; '&' itself becomes "&-".
std::string imap_mailbox_name(std::string_view utf8_name) {
    std::string out;
    std::size_t at = 0;
    while (at < utf8_name.size()) {
        const auto byte = static_cast<unsigned char>(utf8_name[at]);
        if (byte == '&') {
            out += "&-";
            ++at;
        } else if (is_direct(byte)) {
            out += static_cast<char>(byte);
            ++at;
        } else {
            std::vector<std::uint8_t> units;
            while (at < utf8_name.size() && !is_direct(static_cast<unsigned char>(utf8_name[at])) &&
                   utf8_name[at] != '&') {
                append_utf16(units, next_code_point(utf8_name, at));
            }
            out += '&' + modified_base64(units) + '-';
        }
    }
    return out;
}

// With delimiter '.', "Team.Plans" becomes "Team_Plans"; with '/' it stays as it is, since only
// '/' changes.
std::string single_level_name(std::string_view name, char delimiter) {
    std::string level(name);
    for (char& c : level) {
        if (c == delimiter || c == '/') {
            c = '_';
        }
    }
    return level;
}

// Only the double quote and backslash are escaped; every other byte, CR and LF included, is copied
// as it is.
std::string imap_quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + '"';
}

// Bytes from 0x80 up fail too, so raw UTF-8 never fits, while every imap_mailbox_name result does.
bool fits_quoted_string(std::string_view text) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7e) {
            return false;
        }
    }
    return true;
}

std::optional<char> list_delimiter(std::string_view untagged_line) {
    std::size_t at = after_list_flags(untagged_line);
    if (at == std::string_view::npos || untagged_line.substr(at).starts_with("NIL")) {
        return std::nullopt;
    }
    auto delimiter = read_astring(untagged_line, at);
    // The delimiter must be one character; a quoted double backslash unescapes to a single
    // backslash and qualifies.
    if (!delimiter || delimiter->size() != 1) {
        return std::nullopt;
    }
    return (*delimiter)[0];
}

std::vector<std::string> listed_names(std::string_view response) {
    std::vector<std::string> names;
    for (std::string_view line : response_lines(response)) {
        std::size_t at = after_list_flags(line);
        if (at == std::string_view::npos) {
            continue;
        }
        // The delimiter, NIL or an astring, is skipped; a line whose delimiter cannot be read is
        // dropped, and so is one whose name is a literal.
        if (line.substr(at).starts_with("NIL")) {
            at += 3;
        } else if (!read_astring(line, at)) {
            continue;
        }
        if (at < line.size() && line[at] == ' ') {
            ++at;
        }
        if (auto name = read_astring(line, at)) {
            names.push_back(*name);
        }
    }
    return names;
}

std::vector<std::string> searched_uids(std::string_view response) {
    std::vector<std::string> uids;
    for (std::string_view line : response_lines(response)) {
        if (!line.starts_with("* SEARCH")) {
            continue;
        }
        // 8 is the length of "* SEARCH"; runs of spaces are skipped, so "* SEARCH 4 17" yields "4"
        // and "17" and a bare "* SEARCH" nothing.
        line.remove_prefix(8);
        while (!line.empty()) {
            while (!line.empty() && line.front() == ' ') {
                line.remove_prefix(1);
            }
            const auto end = line.find(' ');
            const std::string_view uid = line.substr(0, end);
            if (!uid.empty()) {
                uids.emplace_back(uid);
            }
            line.remove_prefix(end == std::string_view::npos ? line.size() : end);
        }
    }
    return uids;
}

std::optional<TaggedStatus> tagged_status(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.remove_suffix(1);
    }
    if (line.empty() || line.front() == '*' || line.front() == '+') {
        return std::nullopt;
    }
    const auto tag_end = line.find(' ');
    if (tag_end == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view rest = line.substr(tag_end + 1);
    // The status word must be the whole rest or be followed by a space, so "A1 OKAY" is no status.
    for (std::string_view status : {"OK", "NO", "BAD"}) {
        if (rest == status) {
            return TaggedStatus{std::string(status), ""};
        }
        if (rest.starts_with(status) && rest.size() > status.size() && rest[status.size()] == ' ') {
            return TaggedStatus{std::string(status), std::string(rest.substr(status.size() + 1))};
        }
    }
    return std::nullopt;
}

bool is_loopback_server(std::string_view server) {
    std::string name(server);
    for (char& c : name) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    if (name == "localhost") {
        return true;
    }
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
        name = name.substr(1, name.size() - 2);
    }
    in_addr v4{};
    if (inet_pton(AF_INET, name.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    return inet_pton(AF_INET6, name.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

}  // namespace calyvex::calendar_engine::mail

namespace calyvex::calendar_engine::mail {

bool is_usable_server_name(std::string_view server) {
    if (server.empty() || server.size() > 253) {
        return false;
    }
    std::string bare(server);
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') {
        bare = bare.substr(1, bare.size() - 2);
    }
    in6_addr v6{};
    // An IPv6 literal is accepted here, before its ':' would fail the character check below.
    if (inet_pton(AF_INET6, bare.c_str(), &v6) == 1) {
        return true;
    }
    // The check runs on the unstripped text; '@', '/', ':', '?', '#' and blanks all fall outside
    // the set, keeping a user, path or port out.
    for (char c : server) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                             c == '.' || c == '_';
        if (!allowed) {
            return false;
        }
    }
    return server.front() != '-' && server.front() != '.';
}

}  // namespace calyvex::calendar_engine::mail
