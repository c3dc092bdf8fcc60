/*
 * Turns a run's flag/value pairs into ConvertOptions. The flag table is built once from fixed
 * flags plus every format's own flags, each mapped to a Setter that stores the value and gives its
 * decoded text. parse_option_pairs first runs every setter on "" to reset its field and record its
 * default text, then applies the given pairs in order, so a repeated flag keeps its last value.
 * Unknown flags are collected rather than rejected; a bad value or a reversed date range fails the
 * whole parse.
 */
#include "calendar-engine/pipeline/run_options.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <tuple>

namespace calyvex::calendar_engine::pipeline {
namespace {

// "null" counts as unset, so such a flag takes its default like an empty value.
bool is_unset(std::string_view value) {
    return value.empty() || value == "null";
}

std::optional<bool> parse_boolean(std::string_view value) {
    if (value == "true") {
        return true;
    }
    if (value == "false") {
        return false;
    }
    return std::nullopt;
}

// Only exact YYYY-MM-DD is accepted: 10 characters, dashes at 4 and 7, digits elsewhere. `ok()`
// then rejects impossible dates, so "2024-02-29" parses but "2023-02-29" and "2024-13-01" do not.
std::optional<CivilDate> parse_date(std::string_view value) {
    if (value.size() != 10 || value[4] != '-' || value[7] != '-') {
        return std::nullopt;
    }
    // Fixed-width digit reader: no sign or space is allowed in any field.
    auto number = [&](std::size_t from, std::size_t length) -> std::optional<int> {
        int result = 0;
        for (std::size_t i = from; i < from + length; ++i) {
            if (value[i] < '0' || value[i] > '9') {
                return std::nullopt;
            }
            result = result * 10 + (value[i] - '0');
        }
        return result;
    };
    auto year = number(0, 4);
    auto month = number(5, 2);
    auto day = number(8, 2);
    if (!year || !month || !day ||
        !std::chrono::year_month_day(std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                     std::chrono::day(static_cast<unsigned>(*day)))
             .ok()) {
        return std::nullopt;
    }
    return CivilDate{*year, *month, *day};
}

// The digit scan rejects "+5", " 5", "-" and ""; from_chars then fails on values beyond int64,
// such as a 20-digit number, and the check on `end` requires the whole text to be consumed.
std::optional<std::int64_t> parse_integer(std::string_view value) {
    std::string_view digits = value.starts_with('-') ? value.substr(1) : value;
    if (digits.empty()) {
        return std::nullopt;
    }
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    std::int64_t result = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), result);
    if (error != std::errc() || end != value.data() + value.size()) {
        return std::nullopt;
    }
    return result;
}

// Compares year, then month, then day, so it is strict: equal dates are not before each other.
bool before(const CivilDate& a, const CivilDate& b) {
    return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
}

// Stores one flag's value into the options; false when the value does not fit the flag's type.
using Setter = std::function<bool(ConvertOptions&, std::string_view, std::string&)>;

// A boolean flag's value: the fallback when unset, nothing when the value is no boolean. Its decoded text is
// "true" or "false" either way.
std::optional<bool> boolean_value(std::string_view value, bool fallback, std::string& decoded) {
    // An unset value yields the fallback, so the reset pass always gets "true" or "false" as
    // decoded text.
    const std::optional<bool> result = is_unset(value) ? std::optional(fallback) : parse_boolean(value);
    if (result) {
        decoded = *result ? "true" : "false";
    }
    return result;
}

// The member pointer lets one lambda serve every boolean field; an invalid value leaves the field
// as it was and reports false.
Setter boolean_flag(bool ConvertOptions::*field, bool fallback) {
    return [field, fallback](ConvertOptions& options, std::string_view value, std::string& decoded) {
        const auto result = boolean_value(value, fallback, decoded);
        if (result) {
            options.*field = *result;
        }
        return result.has_value();
    };
}

Setter date_flag(std::optional<CivilDate> ConvertOptions::*field) {
    return [field](ConvertOptions& options, std::string_view value, std::string& decoded) {
        // Cleared first, so an unset value leaves the date empty with "" as its decoded text.
        options.*field = std::nullopt;
        decoded.clear();
        if (is_unset(value)) {
            return true;
        }
        auto parsed = parse_date(value);
        if (!parsed) {
            return false;
        }
        options.*field = parsed;
        decoded = format_civil_date(*parsed);
        return true;
    };
}

// A flag of one format, kept for its row by name.
Setter format_flag(const writers::FormatFlag& flag) {
    const std::string name(flag.name);
    // Boolean format flags are stored as 1 or 0 under the flag's name; unset writes 0 rather than
    // removing the entry.
    if (flag.kind == writers::FormatFlag::Kind::Boolean) {
        return [name](ConvertOptions& options, std::string_view value, std::string& decoded) {
            const auto result = boolean_value(value, false, decoded);
            if (result) {
                options.format_flags[name] = *result ? 1 : 0;
            }
            return result.has_value();
        };
    }
    return [name](ConvertOptions& options, std::string_view value, std::string& decoded) {
        // Integer format flags are erased first, so an unset one is absent from format_flags
        // rather than 0.
        options.format_flags.erase(name);
        decoded.clear();
        if (is_unset(value)) {
            return true;
        }
        auto parsed = parse_integer(value);
        if (!parsed) {
            return false;
        }
        options.format_flags[name] = *parsed;
        decoded = std::to_string(*parsed);
        return true;
    };
}

std::map<std::string, Setter, std::less<>> every_flag() {
    std::map<std::string, Setter, std::less<>> flags = {
        {"--date-filter-enabled", boolean_flag(&ConvertOptions::date_filter_enabled, false)},
        {"--end-date", date_flag(&ConvertOptions::end_date)},
        {"--folder-filter-enabled", boolean_flag(&ConvertOptions::folder_filter_enabled, false)},
        {"--folder-name",
         [](ConvertOptions& options, std::string_view value, std::string& decoded) {
             // Never fails: an unset value becomes "".
             options.folder_name = decode_text_value(value).value_or("");
             decoded = options.folder_name;
             return true;
         }},
        {"--include-attachments", boolean_flag(&ConvertOptions::include_attachments, true)},
        {"--migrate-without-attachments", boolean_flag(&ConvertOptions::migrate_without_attachments, false)},
        {"--remove-duplicate-messages", boolean_flag(&ConvertOptions::remove_duplicates, false)},
        {"--resume", boolean_flag(&ConvertOptions::resume, false)},
        {"--save-attachments-separately", boolean_flag(&ConvertOptions::save_attachments_separately, false)},
        {"--split-by-folder", boolean_flag(&ConvertOptions::split_by_folder, false)},
        {"--start-date", date_flag(&ConvertOptions::start_date)},
    };
    // emplace keeps the first entry for a name, so a format flag that shares a name with a fixed
    // flag or an earlier format's flag is ignored.
    for (const writers::FormatEntry& format : writers::format_table()) {
        for (const writers::FormatFlag& flag : format.own_flags) {
            flags.emplace(flag.name, format_flag(flag));
        }
    }
    return flags;
}

const std::map<std::string, Setter, std::less<>>& known_flags() {
    // Built on the first call only; the static's initialization is thread-safe under C++11 rules.
    static const std::map<std::string, Setter, std::less<>> flags = every_flag();
    return flags;
}

}  // namespace

// Undoes JSON string escapes by quoting the value and parsing it: `a\"b` becomes a"b. An odd run
// of trailing backslashes would escape the closing quote, so one more quote is added: `x\` becomes
// `"x\""`, which decodes to x". An even run such as `x\\` decodes to x\. Text that fails to parse,
// such as a bad escape, is returned unchanged.
std::optional<std::string> decode_text_value(std::string_view value) {
    if (is_unset(value)) {
        return std::nullopt;
    }
    std::string quoted = "\"" + std::string(value);
    std::size_t trailing = 0;
    while (trailing < value.size() && value[value.size() - 1 - trailing] == '\\') {
        ++trailing;
    }
    // The shell stripped a closing quote that an escaping backslash had kept: put it back.
    if (trailing % 2 == 1) {
        quoted += '"';
    }
    quoted += '"';
    // With no callback and exceptions off, a parse error yields a discarded value, which fails
    // is_string.
    auto parsed = nlohmann::json::parse(quoted, nullptr, false);
    if (parsed.is_string()) {
        return parsed.get<std::string>();
    }
    return std::string(value);
}

std::string format_civil_date(const CivilDate& date) {
    // Three ints with signs take at most 35 characters, so the buffer never truncates.
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

// The names come in map order, that is, sorted.
std::vector<std::string> option_flag_names() {
    std::vector<std::string> names;
    for (const auto& [flag, setter] : known_flags()) {
        names.push_back(flag);
    }
    return names;
}

std::expected<ConvertOptions, std::string> parse_option_pairs(std::span<const std::string> arguments) {
    // An odd count is rejected before any flag is read.
    if (arguments.size() % 2 != 0) {
        return std::unexpected("Option flags must come in pairs");
    }
    ConvertOptions options;
    const auto& flags = known_flags();
    // Every known flag gets a decoded_values entry even when it is not passed:
    // "--include-attachments" records "true", and the date flags record "".
    for (const auto& [flag, setter] : flags) {
        std::string decoded;
        setter(options, "", decoded);
        options.decoded_values[flag] = decoded;
    }
    for (std::size_t i = 0; i < arguments.size(); i += 2) {
        const std::string& flag = arguments[i];
        auto known = flags.find(flag);
        if (known == flags.end()) {
            // The unknown flag's value is skipped with it; that is not an error.
            options.unknown_flags.push_back(flag);
            continue;
        }
        std::string decoded;
        // The first invalid value fails the whole parse; the options built so far are discarded.
        if (!known->second(options, arguments[i + 1], decoded)) {
            return std::unexpected("Invalid value for " + flag);
        }
        options.decoded_values[flag] = decoded;
    }
    // The range is checked only when the filter is on and both dates are set. Equal dates pass;
    // start 2024-05-01 with end 2024-04-30 fails.
    if (options.date_filter_enabled && options.start_date && options.end_date &&
        before(*options.end_date, *options.start_date)) {
        return std::unexpected("Start date must be before end date");
    }
    return options;
}

}  // namespace calyvex::calendar_engine::pipeline
