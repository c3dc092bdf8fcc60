/*
 * Table tests for to_kebab_case's character rules and for option_flag_args' ordering and value
 * text; every case names its input on failure.
 */
#include "jobs/option_flags.h"

#include <gtest/gtest.h>

namespace calyvex::jobs {
namespace {

using nlohmann::json;
using Args = std::vector<std::string>;

TEST(KebabCase, follows_the_character_rules) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"maxPstSize", "max-pst-size"},
        {"include_attachments", "include-attachments"},
        {"StartDate", "start-date"},
        {"foo_Bar", "foo--bar"},
        {"IDList", "i-d-list"},
        {"a1B", "a1-b"},
        {"", ""},
        {"\xc3\x84rger", "\xc3\x84rger"},  // a non-ASCII capital is copied
    };
    for (const auto& [name, flag] : cases) {
        EXPECT_EQ(to_kebab_case(name), flag) << name;
    }
}

TEST(OptionFlags, sorts_names_by_bytes_and_writes_values_as_stripped_compact_json) {
    const std::vector<std::pair<json, Args>> cases = {
        {json::parse(R"({"maxPstSize":50,"includeAttachments":true})"),
         {"--include-attachments", "true", "--max-pst-size", "50"}},
        // A capital sorts before '_', so both names give one flag, startDate first.
        {json::parse(R"({"start_date":"b","startDate":"a"})"), {"--start-date", "a", "--start-date", "b"}},
        {json::parse(R"({"folderName":"C:\\data\\x"})"), {"--folder-name", R"(C:\\data\\x)"}},
        {json::parse(R"({"folderName":""})"), {"--folder-name", ""}},
        {json::parse(R"({"endDate":null})"), {"--end-date", "null"}},
        {json::parse(R"({"x":1.5,"y":-3,"z":[1,"a"],"w":{"k":false}})"),
         {"--w", R"({"k":false})", "--x", "1.5", "--y", "-3", "--z", R"([1,"a"])"}},
        {json::parse(R"({"t":"a\tb\u0001"})"), {"--t", R"(a\tb\u0001)"}},
        {json::object(), {}},
        {json::array({1, 2}), {}},
        {json(nullptr), {}},
        {json("text"), {}},
    };
    for (const auto& [options, args] : cases) {
        EXPECT_EQ(option_flag_args(options), args) << options.dump();
    }
}

TEST(OptionFlags, a_text_with_a_quote_and_a_backslash_keeps_its_escapes_and_loses_a_closing_quote) {
    // The dump `"say \"hi\""` loses its trailing quotes, including the escaped one, leaving a lone
    // backslash at the end.
    EXPECT_EQ(option_flag_args(json{{"folderName", "say \"hi\""}}), (Args{"--folder-name", R"(say \"hi\)"}));
    // The C++ text is a\"b, which dumps as "a\\\"b"; only the outer quotes are removed.
    EXPECT_EQ(option_flag_args(json{{"folderName", "a\\\"b"}}), (Args{"--folder-name", R"(a\\\"b)"}));
}

}  // namespace
}  // namespace calyvex::jobs
