#pragma once

// Splitting a "/"-separated path into its components, for the code that checks or walks a path one component at a
// time.

#include <string_view>
#include <vector>

namespace calyvex::platform {

// The components of `path` in order, as views into it: empty ones (a leading, doubled or trailing "/") are left out,
// "." and ".." are kept as they stand, for the caller to refuse or resolve.
std::vector<std::string_view> path_components(std::string_view path);

}  // namespace calyvex::platform
