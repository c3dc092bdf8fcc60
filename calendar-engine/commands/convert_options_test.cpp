// The option pairs of convert and merge, and the command lines around them.

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "calendar-engine/commands/convert_test_support.h"
#include "calendar-engine/pipeline/checkpoint.h"
#include "calendar-engine/pipeline/run_options.h"

namespace calyvex::calendar_engine::commands {
namespace {

// Returns the parsed options, or the usage error text that the command line answers with; each
// test writes its input as flag, value, flag, value.
std::expected<pipeline::ConvertOptions, std::string> parse(const std::vector<std::string>& pairs) {
    return pipeline::parse_option_pairs(pairs);
}

// The pairs the interface sends by default must parse to the defaults; with attachments included
// and migration without them off, carries_attachments() reports true.
TEST(ConvertOptions, the_default_pairs_of_the_interface_give_the_defaults) {
    auto options = parse(testing::option_pairs());
    ASSERT_TRUE(options) << options.error();
    EXPECT_TRUE(options->include_attachments);
    EXPECT_FALSE(options->migrate_without_attachments);
    EXPECT_TRUE(options->carries_attachments());
    EXPECT_FALSE(options->date_filter_enabled);
    EXPECT_FALSE(options->start_date.has_value());
    EXPECT_FALSE(options->end_date.has_value());
    EXPECT_EQ(options->folder_name, "");
    // The formats' own flags: booleans off, the size without a value.
    EXPECT_EQ(options->format_flags,
              (writers::FormatFlagValues{{"--create-single-pdf-per-folder", 0}, {"--split-resultant-pst", 0}}));
    // Every default pair is a known flag, so nothing lands among the unknown ones, and resuming
    // stays off until asked for.
    EXPECT_FALSE(options->resume);
    EXPECT_TRUE(options->unknown_flags.empty());
}

// A value is always the entry right after its flag, even when it looks like a flag itself, so
// "--folder-name" followed by "--resume" names a folder and leaves resume unset.
TEST(ConvertOptions, values_are_read_by_position_and_decoded_exactly) {
    struct Case {
        std::vector<std::string> pairs;
        std::string folder_name;
    };
    const Case cases[] = {
        {{"--folder-name", ""}, ""},
        {{"--folder-name", "null"}, ""},
        {{"--folder-name", "--resume"}, "--resume"},
        {{"--folder-name", "--x", "--resume", "true"}, "--x"},
        {{"--folder-name", "a\\\\b"}, "a\\b"},
        {{"--folder-name", "a\\\"\\"}, "a\"\""},
        {{"--folder-name", "say \\\"hi\\"}, "say \"hi\""},
        {{"--folder-name", "C:\\\\x\\\\"}, "C:\\x\\"},
        {{"--folder-name", "\\t"}, "\t"},
        {{"--folder-name", "Caf\xC3\xA9 \xE6\x97\xA5"}, "Caf\xC3\xA9 \xE6\x97\xA5"},
        {{"--folder-name", "first", "--folder-name", "last"}, "last"},
        // Text that is not a JSON string body stays as it came.
        {{"--folder-name", "bad \\x escape"}, "bad \\x escape"},
    };
    // Failures print the raw value, pairs[1], which every case has.
    for (const auto& c : cases) {
        auto options = parse(c.pairs);
        ASSERT_TRUE(options) << c.pairs[1];
        EXPECT_EQ(options->folder_name, c.folder_name) << c.pairs[1];
    }
    // The pair after the flag-like value is still read as a pair of its own, so the count by
    // position did not shift.
    auto resumed = parse({"--folder-name", "--x", "--resume", "true"});
    EXPECT_TRUE(resumed->resume);
}

// Unknown flags are recorded in the order given and their values skipped, while known flags after
// them still apply; the option parser counts --pause-file among the unknown, since the command
// line takes it before the pairs.
TEST(ConvertOptions, unknown_flags_are_noted_and_ignored) {
    auto options = parse({"--pause-file", "/tmp/other", "--future-flag", "1", "--include-attachments", "false"});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->unknown_flags, (std::vector<std::string>{"--pause-file", "--future-flag"}));
    EXPECT_FALSE(options->include_attachments);
}

// A dangling flag fails the whole list, booleans take only lowercase true and false, dates must be
// real calendar days written with two-digit months, and the size takes no unit.
TEST(ConvertOptions, malformed_values_are_usage_errors) {
    struct Case {
        std::vector<std::string> pairs;
        std::string error;
    };
    const Case cases[] = {
        {{"--resume"}, "Option flags must come in pairs"},
        {{"--resume", "true", "--split-by-folder"}, "Option flags must come in pairs"},
        {{"--resume", "maybe"}, "Invalid value for --resume"},
        {{"--include-attachments", "TRUE"}, "Invalid value for --include-attachments"},
        {{"--start-date", "2024-13-40"}, "Invalid value for --start-date"},
        {{"--end-date", "2023-02-29"}, "Invalid value for --end-date"},
        {{"--end-date", "2024-2-01"}, "Invalid value for --end-date"},
        {{"--max-pst-size", "12MB"}, "Invalid value for --max-pst-size"},
        {{"--date-filter-enabled", "true", "--start-date", "2024-05-02", "--end-date", "2024-05-01"},
         "Start date must be before end date"},
    };
    for (const auto& c : cases) {
        auto options = parse(c.pairs);
        // The error text is compared exactly, since the command line answers it unchanged.
        ASSERT_FALSE(options) << c.pairs[0];
        EXPECT_EQ(options.error(), c.error);
    }
    // Dates are checked while the filter is off, but their order only matters with it on.
    EXPECT_TRUE(parse({"--start-date", "2024-05-02", "--end-date", "2024-05-01"}));
    // 2024 is a leap year, so its February 29 passes where 2023's failed above.
    EXPECT_TRUE(parse({"--start-date", "2024-02-29", "--max-pst-size", "-5"}));
}

// The hash takes in the item id and the options that change the output of the given format:
// resuming does not, the PST split flag counts only for PST, and the date filter counts for MBOX.
TEST(ConvertOptions, the_options_hash_follows_only_what_takes_effect_for_the_format) {
    auto base = *parse(testing::option_pairs());
    auto resumed = *parse(testing::option_pairs({{"--resume", "true"}}));
    auto split = *parse(testing::option_pairs({{"--split-resultant-pst", "true"}}));
    auto filtered = *parse(testing::option_pairs({{"--date-filter-enabled", "true"}}));
    const writers::FormatEntry& mbox = *writers::find_format("MBOX");
    const writers::FormatEntry& pst = *writers::find_format("PST");
    // The hash is 16 characters long.
    EXPECT_EQ(pipeline::options_hash("all", base, mbox).size(), 16u);
    EXPECT_EQ(pipeline::options_hash("all", base, mbox), pipeline::options_hash("all", resumed, mbox));
    EXPECT_EQ(pipeline::options_hash("all", base, mbox), pipeline::options_hash("all", split, mbox));
    EXPECT_NE(pipeline::options_hash("all", base, pst), pipeline::options_hash("all", split, pst));
    EXPECT_NE(pipeline::options_hash("all", base, mbox), pipeline::options_hash("all", filtered, mbox));
    EXPECT_NE(pipeline::options_hash("all", base, mbox), pipeline::options_hash("0123456789abcdef", base, mbox));
}

// Checkpoints on users' disks hold these hashes: a run that computed them differently would no longer resume them.
TEST(ConvertOptions, the_options_hash_keeps_the_values_that_stored_checkpoints_hold) {
    // item_id defaults to "all", so only the case that sets it hashes another item; the expected
    // hashes are fixed values to match, not computed here.
    struct Case {
        std::string format;
        std::map<std::string, std::string> overrides;
        std::string hash;
        std::string item_id = "all";
    };
    // Formats without flags of their own all hash the defaults alike, while PST and PDF differ by
    // their own flags; a flag of another format, such as --split-resultant-pst for PDF or
    // --create-single-pdf-per-folder for PST, leaves a format's hash as its defaults gave it, and
    // so does --resume.
    const Case cases[] = {
        {"EML", {}, "f4c36d49709a7c15"},
        {"EMLX", {}, "f4c36d49709a7c15"},
        {"MBOX", {}, "f4c36d49709a7c15"},
        {"MSG", {}, "f4c36d49709a7c15"},
        {"CSV", {}, "f4c36d49709a7c15"},
        {"ICS", {}, "f4c36d49709a7c15"},
        {"PNG", {}, "f4c36d49709a7c15"},
        {"HTML", {}, "f4c36d49709a7c15"},
        {"TXT", {}, "f4c36d49709a7c15"},
        {"PST", {}, "bf313dd2b9986d5f"},
        {"PDF", {}, "99702d896dfff4e2"},
        {"ICS", {}, "0ae93fd745458e8c", "0123456789abcdef"},
        {"ICS", {{"--resume", "true"}}, "f4c36d49709a7c15"},
        {"ICS", {{"--date-filter-enabled", "true"}}, "a1c58ec31b5fa05a"},
        {"ICS", {{"--start-date", "2024-01-02"}}, "f4284bc520eaee66"},
        {"ICS", {{"--end-date", "2024-03-04"}}, "4528db6924b71042"},
        {"ICS", {{"--folder-filter-enabled", "true"}}, "753397d848554bde"},
        {"ICS", {{"--folder-name", "Work"}}, "2fdc8c8a35956380"},
        {"ICS", {{"--include-attachments", "false"}}, "3097fcfe9103dfd2"},
        {"ICS", {{"--migrate-without-attachments", "true"}}, "ddd908eb51919c2e"},
        {"ICS", {{"--remove-duplicate-messages", "true"}}, "ce63d408e1153cf4"},
        {"ICS", {{"--save-attachments-separately", "true"}}, "2b8568377bdcf9c2"},
        {"ICS", {{"--split-by-folder", "true"}}, "69679ee6692c6cf0"},
        {"ICS", {{"--split-resultant-pst", "true"}, {"--max-pst-size", "10"}}, "f4c36d49709a7c15"},
        {"ICS", {{"--create-single-pdf-per-folder", "true"}}, "f4c36d49709a7c15"},
        {"PST", {{"--split-resultant-pst", "true"}}, "4bf23a0fa45afd82"},
        {"PST", {{"--max-pst-size", "10"}}, "c6b92b28e97ed634"},
        {"PST", {{"--create-single-pdf-per-folder", "true"}}, "bf313dd2b9986d5f"},
        {"PST", {{"--save-attachments-separately", "true"}}, "20396f8543ea6a86"},
        {"PDF", {{"--create-single-pdf-per-folder", "true"}}, "7bc22d4e2a35be2d"},
        {"PDF", {{"--split-resultant-pst", "true"}}, "99702d896dfff4e2"},
        {"PDF", {{"--include-attachments", "false"}}, "16813575aeabcbfb"},
    };
    // A failure names the format and the first override in the map's sorted order, or "defaults"
    // when there is none.
    for (const auto& c : cases) {
        auto options = parse(testing::option_pairs(c.overrides));
        ASSERT_TRUE(options) << options.error();
        EXPECT_EQ(pipeline::options_hash(c.item_id, *options, *writers::find_format(c.format)), c.hash)
            << c.format << " " << (c.overrides.empty() ? "defaults" : c.overrides.begin()->first);
    }
}

// Each test gets a scratch folder of its own; runs write their output and their appdata folder
// below it.
class ConvertCommandLine : public ::testing::Test {
  protected:
    testing::ScratchFolder scratch_;
};

// Usage errors (a wrong flag where --pause-file belongs, an unknown format, bad option pairs) exit
// with 2, failures of the run itself (an item id that is not found, an input that cannot be
// opened) exit with 1, and every one still answers with Success false and an empty Message.
TEST_F(ConvertCommandLine, wrong_command_lines_answer_a_conversion_result_with_their_error) {
    const std::string input = testing::testdata_file("hostile.ics");
    const std::string out = (scratch_.path() / "out").string();
    struct Case {
        std::vector<std::string> arguments;
        int exit_code;
        std::string error;
    };
    // Builds a valid convert line with an empty pause-file path and appends the given pairs, so
    // only the pairs can be at fault.
    auto with = [&](std::vector<std::string> tail) {
        std::vector<std::string> arguments{"convert", input, "mbox", out, "all", "--pause-file", ""};
        arguments.insert(arguments.end(), tail.begin(), tail.end());
        return arguments;
    };
    const Case cases[] = {
        {{"convert", input, "mbox", out, "all", "--pause", ""},
         2,
         "Usage: calyvexEngine convert <file> <FORMAT> <outDir> <itemId>|all --pause-file <path> [<--flag> "
         "<value>]\xE2\x80\xA6"},
        {{"convert", input, "vcard", out, "all", "--pause-file", ""}, 2, "Unsupported format: vcard"},
        {with({"--resume"}), 2, "Option flags must come in pairs"},
        {with({"--resume", "maybe"}), 2, "Invalid value for --resume"},
        {{"convert", input, "mbox", out, "-x", "--pause-file", ""}, 1, "Item not found"},
        {{"convert", (scratch_.path() / "missing.ics").string(), "mbox", out, "all", "--pause-file", ""},
         1,
         "Cannot open calendar file: No such file or directory"},
    };
    for (const auto& c : cases) {
        auto run = testing::run_engine(c.arguments, scratch_.path() / "appdata");
        EXPECT_EQ(run.exit_code, c.exit_code) << run.out;
        auto answer = testing::answer_of(run);
        EXPECT_FALSE(answer["Success"].get<bool>());
        EXPECT_EQ(answer["Error"], c.error);
        EXPECT_EQ(answer["Message"], "");
        // No failing command line may leave the converted file behind in the output folder.
        EXPECT_FALSE(std::filesystem::exists(scratch_.path() / "out" / "hostile.mbox"));
    }
}

// The format is given as " Mbox", with a leading space and mixed case, and is still accepted and
// named MBOX in the message; the unknown flag does not stop the run.
TEST_F(ConvertCommandLine, a_success_answers_every_field_in_order_and_only_progress_on_standard_error) {
    auto run = testing::run_engine(
        testing::convert_arguments(testing::testdata_file("hostile.ics"), " Mbox", (scratch_.path() / "out").string(),
                                   "", {{"--save-attachments-separately", "true"}, {"--unknown", "x"}}),
        scratch_.path() / "appdata");
    ASSERT_EQ(run.exit_code, 0) << run.out;
    // Lines are spaced in time, so a slow machine may show an item or two on the way; the first and the last lines
    // are always there, and nothing else reaches standard error.
    std::vector<std::string> lines;
    std::istringstream err(run.err);
    for (std::string line; std::getline(err, line);)
        lines.push_back(line);
    // At least Starting, the last Converting and Finishing must be there.
    ASSERT_GE(lines.size(), 3u) << run.err;
    EXPECT_EQ(lines.front(), "PROGRESS:0:3:Starting");
    EXPECT_EQ(lines[lines.size() - 2], "PROGRESS:3:3:Converting");
    EXPECT_EQ(lines.back(), "PROGRESS:3:3:Finishing");
    // Any lines between them may only report the first or second of the three items.
    for (std::size_t i = 1; i + 2 < lines.size(); ++i)
        EXPECT_TRUE(lines[i] == "PROGRESS:1:3:Converting" || lines[i] == "PROGRESS:2:3:Converting") << run.err;
    // ordered_json keeps the keys in the order written, which the key list below checks.
    auto answer = nlohmann::ordered_json::parse(run.out);
    std::vector<std::string> keys;
    for (const auto& [key, value] : answer.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"Success", "PartialSuccess", "HasErrors", "ConvertedFiles", "TotalItems",
                                              "TotalConverted", "TotalExported", "Errors", "Message", "OutputDirectory",
                                              "Resumed"}));
    EXPECT_EQ(answer["Message"], "Converted 3 items to MBOX");
    EXPECT_EQ(answer["TotalExported"], 3);  // the file and the two attachments saved separately
    EXPECT_EQ(answer["OutputDirectory"], (scratch_.path() / "out").string());
}

}  // namespace
}  // namespace calyvex::calendar_engine::commands
