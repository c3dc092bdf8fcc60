#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace calyvex::mail {

// Reads application/x-www-form-urlencoded pairs: split at "&" with empty pairs skipped, name and value split at the
// first "=", "+" read as a blank, percent escapes decoded (a "%" without two hex digits stays as it is), and bytes
// that are not valid UTF-8 replaced by U+FFFD. A pair without "=" has an empty value. Pairs keep their order.
std::vector<std::pair<std::string, std::string>> read_form_urlencoded(std::string_view query);

}  // namespace calyvex::mail
