/*
 * Turns a JSON options object into engine command-line arguments. option_flag_args lists the
 * entries in byte order of their names, and to_kebab_case turns each name into a flag. value_text
 * writes each value as compact JSON with its surrounding quotes stripped.
 */
#include "jobs/option_flags.h"

#include <algorithm>
#include <utility>

namespace calyvex::jobs {
namespace {

// Leading and trailing quotes go, whatever lies between them: the engine reads the escapes that stay.
std::string strip_surrounding_quotes(std::string text) {
    // All leading quotes go first, then trailing ones, never past begin: the dump "\"\"" of an
    // empty string becomes "", and `"say \"hi\""` becomes `say \"hi\`.
    std::size_t begin = 0;
    while (begin < text.size() && text[begin] == '"') {
        ++begin;
    }
    std::size_t end = text.size();
    while (end > begin && text[end - 1] == '"') {
        --end;
    }
    return text.substr(begin, end - begin);
}

std::string value_text(const nlohmann::json& value) {
    // Compact dump without ASCII escaping keeps non-ASCII bytes as they are; the replace handler
    // substitutes invalid UTF-8 instead of throwing.
    return strip_surrounding_quotes(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace

std::string to_kebab_case(std::string_view name) {
    std::string flag;
    // The extra four bytes are only a capacity guess for inserted hyphens.
    flag.reserve(name.size() + 4);
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '_') {
            flag += '-';
        } else if (c >= 'A' && c <= 'Z') {
            // A capital at position zero gets no hyphen ("StartDate" gives "start-date"), but
            // every later capital gets its own ("IDList" gives "i-d-list").
            if (i != 0) {
                flag += '-';
            }
            flag += static_cast<char>(c - 'A' + 'a');
        } else {
            flag += c;
        }
    }
    return flag;
}

std::vector<std::string> option_flag_args(const nlohmann::json& options) {
    if (!options.is_object()) {
        return {};
    }
    // nlohmann's object keeps its keys in std::map order already; sorting again keeps the byte order explicit.
    std::vector<std::pair<std::string, const nlohmann::json*>> entries;
    for (auto it = options.begin(); it != options.end(); ++it) {
        entries.emplace_back(it.key(), &it.value());
    }
    // Distinct names can give the same flag, such as startDate and start_date; both are emitted,
    // in name order.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> args;
    // Two arguments per entry: the flag, then its value text.
    args.reserve(entries.size() * 2);
    for (const auto& [name, value] : entries) {
        args.push_back("--" + to_kebab_case(name));
        args.push_back(value_text(*value));
    }
    return args;
}

}  // namespace calyvex::jobs
