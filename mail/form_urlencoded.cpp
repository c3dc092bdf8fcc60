/*
 * Splits a query string at "&" into name and value pairs decoded in order, turning "+" into a
 * blank and then percent-decoding each part.
 */
#include "mail/form_urlencoded.h"

#include "framework/window_system/asset_server.h"

namespace calyvex::mail {
namespace {

// "+" is a blank only in the raw text: an escaped "%2B" stays a plus sign.
std::string decode(std::string_view text) {
    // Plus signs are replaced before percent decoding. An escaped "%2B" is still "%2B" at this
    // point, so it decodes to a plus and not a blank.
    std::string blanks(text);
    for (char& c : blanks)
        if (c == '+')
            c = ' ';
    return framework::percent_decode(blanks);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> read_form_urlencoded(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t start = 0;
    // The "<=" also examines the part after the last "&". For "a=1&&b" the result is (a,1) and
    // (b,""); an empty query gives no pairs.
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        std::string_view pair = query.substr(start, end - start);
        if (!pair.empty()) {
            std::size_t equals = pair.find('=');
            std::string_view name = pair.substr(0, equals);
            // The name ends at the first "=", so "a=b=c" gives ("a","b=c"); a pair with no "=" has
            // an empty value.
            std::string_view value = equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
            pairs.emplace_back(decode(name), decode(value));
        }
        start = end + 1;
    }
    return pairs;
}

}  // namespace calyvex::mail
