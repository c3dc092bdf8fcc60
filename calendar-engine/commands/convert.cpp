/*
 * Turns the convert command line into a ConvertRequest and passes it to run_conversion. Six
 * positional arguments come first: input path, format, output directory, item id, the literal
 * --pause-file and the pause path. Anything after them is parsed as option pairs. A wrong shape,
 * an unknown format or bad options logs the error and answers with a conversion failure and exit
 * code 2.
 */
#include "calendar-engine/commands/convert.h"

#include "calendar-engine/commands/convert_run.h"
#include "calendar-engine/pipeline/answer_records.h"
#include "calendar-engine/text.h"
#include "platform/utf8.h"

namespace calyvex::calendar_engine::commands {
namespace {

constexpr std::size_t FIXED_ARGUMENTS = 6;

int usage_failure(const RunContext& context, const std::string& error) {
    context.log.error(error);
    return answer(context, pipeline::conversion_failure(error), 2, "");
}

}  // namespace

int run_convert(std::span<const std::string> arguments, const RunContext& context) {
    // The literal flag must be at index 4, so a line whose positions are shifted is refused here
    // instead of being misread.
    if (arguments.size() < FIXED_ARGUMENTS || arguments[4] != "--pause-file") {
        return usage_failure(context, std::string(CONVERT_USAGE));
    }
    ConvertRequest request;
    request.input_path = arguments[0];
    request.output_directory = arguments[2];
    request.item_id = arguments[3];
    request.pause_path = arguments[5];

    // The format is cleaned, trimmed of Unicode whitespace and upper-cased before the lookup, so
    // names differing only in case or surrounding blanks match. The error quotes the cleaned text
    // before trimming.
    const std::string format_text = clean_text(arguments[1]);
    request.format = ascii_upper(platform::trim_unicode_whitespace(format_text));
    request.entry = writers::find_format(request.format);
    if (request.entry == nullptr) {
        return usage_failure(context, "Unsupported format: " + format_text);
    }
    // Only the arguments after the six fixed ones reach the option parser.
    auto options = pipeline::parse_option_pairs(arguments.subspan(FIXED_ARGUMENTS));
    if (!options) {
        return usage_failure(context, options.error());
    }
    request.options = std::move(*options);
    return run_conversion(request, context);
}

}  // namespace calyvex::calendar_engine::commands
