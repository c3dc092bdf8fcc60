/*
 * Splits an absolute URL into scheme, host, port, path, query and fragment, using a reduced form
 * of the WHATWG URL reading. The input is cleaned first. The fragment is cut off before the query,
 * and the authority is read only for special schemes or after "//". Any user info before the last
 * '@' is dropped, the host is checked by its characters only, and the port must be decimal digits
 * no larger than 65535.
 */
#include "mail/url_reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace calyvex::mail {
namespace {

constexpr std::array<std::string_view, 6> SPECIAL_SCHEMES = {"ftp", "file", "http", "https", "ws", "wss"};

bool is_special(std::string_view scheme) {
    return std::ranges::find(SPECIAL_SCHEMES, scheme) != SPECIAL_SCHEMES.end();
}

// The input as the standard's parser sees it: C0 controls and blanks trimmed at both ends, tab, LF and CR removed.
std::string cleaned(const std::string& text) {
    // Every byte up to 0x20 counts, so all C0 controls and the space are trimmed.
    auto is_c0_or_space = [](unsigned char c) { return c <= 0x20; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && is_c0_or_space(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && is_c0_or_space(static_cast<unsigned char>(text[end - 1])))
        --end;
    std::string out;
    for (std::size_t i = begin; i < end; ++i)
        if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r')
            out += text[i];
    return out;
}

std::optional<std::size_t> scheme_end(std::string_view text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0])))
        return std::nullopt;
    for (std::size_t i = 1; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ':')
            return i;
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    }
    return std::nullopt;
}

// Code points that no host may hold (the standard's forbidden host code points; '%' is allowed in opaque hosts).
bool forbidden_in_host(unsigned char c, bool special) {
    // The explicit length keeps the leading NUL inside the view, which a view made from the plain
    // literal would cut off at the first byte.
    static constexpr std::string_view FORBIDDEN = std::string_view("\0\t\n\r #/:<>?@[\\]^|", 18);
    if (FORBIDDEN.find(static_cast<char>(c)) != std::string_view::npos)
        return true;
    // Domains of special schemes also refuse controls, '%' and DEL.
    return special && (c < 0x20 || c == '%' || c == 0x7f);
}

// Empty digits mean no port. Checking the limit after each digit stops long digit strings from
// overflowing; "08080" reads as 8080.
framework::Result<std::optional<std::uint16_t>> read_port(std::string_view digits) {
    if (digits.empty())
        return std::optional<std::uint16_t>();
    unsigned long value = 0;
    for (char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return framework::fail("invalid port number");
        value = value * 10 + static_cast<unsigned long>(c - '0');
        if (value > 65535)
            return framework::fail("invalid port number");
    }
    return std::optional<std::uint16_t>(static_cast<std::uint16_t>(value));
}

framework::Result<void> check_host(std::string_view host, bool special, const std::string& scheme) {
    if (host.empty()) {
        // An empty host fails only for special schemes other than "file".
        if (special && scheme != "file")
            return framework::fail("empty host");
        return {};
    }
    if (host.front() == '[') {
        // A bracketed host needs at least four characters, so "[]" fails, and only hex digits, ':'
        // and '.' are checked inside it.
        if (host.back() != ']' || host.size() < 4)
            return framework::fail("invalid IPv6 address");
        for (char c : host.substr(1, host.size() - 2))
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.')
                return framework::fail("invalid IPv6 address");
        return {};
    }
    for (char c : host)
        if (forbidden_in_host(static_cast<unsigned char>(c), special))
            return framework::fail("invalid domain character");
    return {};
}

}  // namespace

framework::Result<ParsedUrl> read_url(const std::string& text) {
    std::string input = cleaned(text);
    std::optional<std::size_t> colon = scheme_end(input);
    if (!colon)
        return framework::fail("relative URL without a base");
    ParsedUrl url;
    url.scheme = input.substr(0, *colon);
    // Only the scheme is lower-cased; the host and path keep their case.
    std::ranges::transform(url.scheme, url.scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    bool special = is_special(url.scheme);
    std::string_view rest = std::string_view(input).substr(*colon + 1);

    if (std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        url.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (std::size_t question = rest.find('?'); question != std::string_view::npos) {
        url.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    if (special) {
        // Special schemes take backslashes for slashes and any number of them before the authority.
        std::string_view::size_type slashes = 0;
        while (slashes < rest.size() && (rest[slashes] == '/' || rest[slashes] == '\\'))
            ++slashes;
        // A special scheme other than "file" needs at least one slash or backslash after its
        // colon.
        if (slashes == 0 && url.scheme != "file")
            return framework::fail("empty host");
        rest = rest.substr(slashes);
    } else if (rest.starts_with("//")) {
        rest = rest.substr(2);
    } else {
        // A non-special URL without "//" has no host; everything after the colon becomes the path.
        url.path = std::string(rest);
        return url;
    }

    // The path keeps its leading separator; with no separator the path is empty.
    std::size_t authority_end = rest.find_first_of(special ? "/\\" : "/");
    std::string_view authority = rest.substr(0, authority_end);
    url.path = authority_end == std::string_view::npos ? std::string() : std::string(rest.substr(authority_end));
    // The last '@' is used, so an '@' inside the user info does not shorten the host.
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority = authority.substr(at + 1);

    std::string_view host = authority;
    std::string_view port;
    // For "[::1]:8080", "]:" is at 4, so the host is "[::1]" and the port is "8080"; for "h:80"
    // the last colon splits off port "80".
    std::size_t port_colon = host.starts_with('[') ? host.find("]:") : host.rfind(':');
    if (port_colon != std::string_view::npos) {
        std::size_t colon_at = host.starts_with('[') ? port_colon + 1 : port_colon;
        port = host.substr(colon_at + 1);
        host = host.substr(0, colon_at);
    }
    if (auto checked = check_host(host, special, url.scheme); !checked)
        return framework::fail(checked.error());
    auto port_number = read_port(port);
    if (!port_number)
        return framework::fail(port_number.error());
    // For authority URLs the host is set even when empty, which tells them apart from URLs that
    // have no authority.
    url.host = std::string(host);
    url.port = *port_number;
    return url;
}

}  // namespace calyvex::mail
