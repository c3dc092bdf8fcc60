/*
 * Decides whether a page may call a command. Own commands pass unchecked unless the table asks for
 * the check. Any other call must come from an own page, must have no non-empty denied entry, and
 * needs at least one allowed grant whose window or web-view patterns match the caller. Matching
 * uses a small glob in which only '*' is special.
 */
#include "framework/access/access_check.h"

#include <algorithm>

namespace calyvex::framework {
namespace {

bool any_matches(const std::vector<std::string>& patterns, const std::string& label) {
    return std::ranges::any_of(patterns, [&](const std::string& p) { return wildcard_match(p, label); });
}

}  // namespace

std::string command_refusal(const std::string& command) {
    return "Command " + command + " not allowed by ACL";
}

bool wildcard_match(std::string_view pattern, std::string_view text) {
    // Iterative matching with one back-track point: linear in practice, never exponential.
    std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // Stars left at the end of the pattern match empty text, which is why "*" matches "".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

Result<std::vector<config::AccessGrant>> check_command_access(const config::CommandAccessTable& table,
                                                              const std::string& command,
                                                              const std::string& window_label,
                                                              const std::string& webview_label,
                                                              const std::string& page_url) {
    // The prefix test is case-sensitive; an own command answers success with an empty grant list,
    // not an error.
    if (!command.starts_with(PLUGIN_PREFIX) && !table.checks_own_commands)
        return std::vector<config::AccessGrant>{};
    // Every grant, allowing or denying, is for the program's own pages only.
    if (!is_own_page(page_url))
        return fail(command_refusal(command));
    // A denied entry with an empty grant list does not refuse; a non-empty one refuses whichever
    // window or web view asks.
    if (auto denied = table.denied.find(command); denied != table.denied.end() && !denied->second.empty())
        return fail(command_refusal(command));
    auto allowed = table.allowed.find(command);
    if (allowed == table.allowed.end())
        return fail(command_refusal(command));
    std::vector<config::AccessGrant> matching;
    for (const config::AccessGrant& grant : allowed->second) {
        // A grant counts if either of its lists matches; an empty pattern list matches nothing.
        if (any_matches(grant.webviews, webview_label) || any_matches(grant.windows, window_label))
            matching.push_back(grant);
    }
    if (matching.empty())
        return fail(command_refusal(command));
    return matching;
}

}  // namespace calyvex::framework
