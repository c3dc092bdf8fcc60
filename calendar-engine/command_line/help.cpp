/*
 * Builds the --help text from three tables: the command usages in table order, the format names
 * convert accepts, and the option flags of convert and merge. run_help prints that text on
 * standard output.
 */
#include "calendar-engine/command_line/help.h"

#include <cstdio>

#include "calendar-engine/command_line/dispatch.h"
#include "calendar-engine/pipeline/run_options.h"
#include "calendar-engine/writers/format_writer.h"

namespace calyvex::calendar_engine::command_line {

std::string help_text() {
    std::string text = std::string(USAGE) + "\n\nCommands:\n";
    constexpr std::string_view USAGE_PREFIX = "Usage: ";
    for (const commands::Command& command : command_table()) {
        std::string_view usage = command.usage;
        // Strips "Usage: " so each line starts with the program and its command; a usage without
        // that prefix is printed whole.
        if (usage.starts_with(USAGE_PREFIX))
            usage.remove_prefix(USAGE_PREFIX.size());
        text += "  " + std::string(usage) + "\n";
    }
    text +=
        "\nconvert's <itemId> is the id of one item, as explore and extract give it, or all for every item of the file."
        "\n\nFormats of convert:";
    for (const writers::FormatEntry& format : writers::format_table())
        text += " " + std::string(format.name);
    text += "\n\nOptions of convert and merge, each followed by its value:\n";
    for (const std::string& flag : pipeline::option_flag_names())
        text += "  " + flag + "\n";
    text += "\nEach command prints one JSON answer on standard output and its progress lines on standard error.\n";
    return text;
}

int run_help(std::span<const std::string>, const commands::RunContext&) {
    const std::string text = help_text();
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Gives exit code 1 only when flushing standard output fails.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace calyvex::calendar_engine::command_line
