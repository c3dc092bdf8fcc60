/*
 * Decides whether the opener module may hand on an address by matching it against the wildcard
 * allow and deny patterns of the scope it was built with.
 */
#include "framework/scope/opener_scope.h"

#include <algorithm>

#include "framework/access/access_check.h"

namespace calyvex::framework {

OpenerScope::OpenerScope(config::AccessScope scope) : scope_(std::move(scope)) {}

Result<> OpenerScope::check_url(const std::string& url, const std::optional<std::string>& with) const {
    auto matches = [&](const std::string& pattern) { return wildcard_match(pattern, url); };
    // Naming a program to open with refuses the address whatever the patterns say. A deny match
    // overrides any allow match, and an empty allow list admits nothing.
    bool allowed = !with && std::ranges::any_of(scope_.allow, matches) && std::ranges::none_of(scope_.deny, matches);
    if (allowed)
        return {};
    return fail("Not allowed to open url " + url + (with ? " with " + *with : std::string()));
}

}  // namespace calyvex::framework
