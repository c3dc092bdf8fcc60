/*
 * Builds a glob that matches file names ending in a given extension in any letter case. Each
 * letter becomes a bracketed lower-upper pair, and each glob metacharacter is bracketed so that it
 * matches only itself.
 */
#include "framework/window_system/native_dialogs.h"

#include <cctype>

namespace calyvex::framework {

std::string any_case_extension_pattern(const std::string& extension) {
    std::string pattern = "*.";
    for (unsigned char c : extension) {
        if (std::isalpha(c)) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(c));
            pattern += static_cast<char>(std::toupper(c));
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
            // Brackets make a metacharacter literal, so "t*r" becomes "*.[tT][*][rR]".
            pattern += '[';
            pattern += static_cast<char>(c);
            pattern += ']';
        } else {
            pattern += static_cast<char>(c);
        }
    }
    return pattern;
}

}  // namespace calyvex::framework
