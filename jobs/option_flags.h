#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace calyvex::jobs {

// An option name as the body of its engine flag: '_' becomes '-', an ASCII capital becomes '-' and its small letter
// (only the small letter at position zero); every other character, non-ASCII included, stays as it is.
std::string to_kebab_case(std::string_view name);

// The engine arguments for a run's options: for an object, "--<kebab name>" and the value text per entry, in
// ascending byte order of the names; the value text is the compact JSON of the value with every leading and
// trailing double quote removed. Any other JSON value gives no argument.
std::vector<std::string> option_flag_args(const nlohmann::json& options);

}  // namespace calyvex::jobs
