// The option flags of convert and merge, decoded and checked, with defaults applied.

#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "calendar-engine/writers/format_writer.h"

namespace calyvex::calendar_engine::pipeline {

// A calendar day as the date options give it.
struct CivilDate {
    int year = 0;
    int month = 0;
    int day = 0;
};

// The options of convert and merge after decoding, defaults applied.
struct ConvertOptions {
    bool include_attachments = true;
    bool migrate_without_attachments = false;
    bool save_attachments_separately = false;
    bool remove_duplicates = false;
    bool date_filter_enabled = false;
    std::optional<CivilDate> start_date;
    std::optional<CivilDate> end_date;
    bool folder_filter_enabled = false;
    std::string folder_name;
    bool split_by_folder = false;
    bool resume = false;
    // The flags that only one format reads (the format table's own flags), for its row to interpret.
    writers::FormatFlagValues format_flags;

    // Flags that were not recognised, in the order met, for the log.
    std::vector<std::string> unknown_flags;
    // Each known flag's decoded value as text ("" when unset), for the checkpoint's options hash.
    std::map<std::string, std::string> decoded_values;

    // Attachments go into the output only when included and not migrated without.
    bool carries_attachments() const { return include_attachments && !migrate_without_attachments; }
};

// Reads (flag, value) pairs: a value is always consumed, even when empty or beginning with "--"; the last of a
// repeated flag wins; unknown flags are noted and ignored. Fails with the usage texts "Option flags must come in
// pairs", "Invalid value for <flag>" and "Start date must be before end date".
std::expected<ConvertOptions, std::string> parse_option_pairs(std::span<const std::string> arguments);

// The flags parse_option_pairs knows (those of every format included), in alphabetical order.
std::vector<std::string> option_flag_names();

// Restores a text value the shell wrote as compact JSON with its surrounding quotes stripped; "null" and "" are
// unset (nullopt).
std::optional<std::string> decode_text_value(std::string_view value);

// "YYYY-MM-DD" of the date.
std::string format_civil_date(const CivilDate& date);

}  // namespace calyvex::calendar_engine::pipeline
