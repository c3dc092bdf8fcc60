/*
 * Starts one conversion as a tracked engine run by handing engine::run_tracked three callbacks.
 * The command callback builds the engine arguments around a pause file derived from the run's id.
 * The announce callback emits "convert-started" with that pause file and the checkpoint path. The
 * reader callback gives each run a line handler that turns standard-error progress lines into
 * "convert-progress" events.
 */
#include "jobs/convert.h"

#include <utility>
#include <vector>

#include "engine/pause_file.h"
#include "engine/progress_line.h"
#include "engine/tracked_run.h"
#include "framework/app.h"
#include "jobs/option_flags.h"
#include "platform/utf8.h"

namespace calyvex::jobs {
namespace {

using nlohmann::json;

// Positional arguments come first in a fixed order: convert, input file, format, output folder,
// message id, and "--pause-file" with its path. The option flags follow, giving 7 entries before
// any flag.
std::vector<std::string> convert_args(const ConvertRequest& request, const std::string& pause_file) {
    std::vector<std::string> args = {
        "convert",          request.pst_file_path, request.format, request.output_directory,
        request.message_id, "--pause-file",        pause_file};
    for (std::string& flag : option_flag_args(request.options)) {
        args.push_back(std::move(flag));
    }
    return args;
}

// Emits "convert-progress" for every progress line of the run's standard error. A line that is not UTF-8 ends the
// reading: the engine promised valid text, so nothing after it can be trusted to be a progress line.
platform::LineHandler convert_progress_reader(framework::AppHandle app, std::string conversion_id) {
    // The handler captures the app handle and id by value, so it does not depend on the frame that
    // built it.
    return [app = std::move(app), conversion_id = std::move(conversion_id)](std::string_view line) {
        if (!platform::is_valid_utf8(line)) {
            return false;
        }
        // Valid lines that are not progress lines, such as log output, produce no event, and
        // reading continues.
        if (auto progress = engine::read_progress_line(line)) {
            app.emit("convert-progress", json{{"conversionId", conversion_id},
                                              {"current", progress->current},
                                              {"total", progress->total},
                                              {"message", progress->message}});
        }
        // True asks for the next line; false, as above, stops reading.
        return true;
    };
}

}  // namespace

std::expected<json, std::string> pst_convert(const ConvertRequest& request, framework::WindowHandle window,
                                             const engine::Surroundings& surroundings) {
    const framework::AppHandle app = window.app();
    // The command callback fills this and the announce callback reads it, both by reference, so
    // the announcement relies on the command being built first.
    std::string pause_file_text;
    return engine::run_tracked(
        {.id_prefix = "conv_",
         .command = [&](const std::string& conversion_id,
                        const std::string&) -> std::expected<engine::EngineCommand, std::string> {
             // The pause file's path depends on the run's id, so it can only be built inside this
             // callback; failing to get it rejects the run.
             auto pause_file = engine::pause_file_path(conversion_id, surroundings.env);
             if (!pause_file) {
                 return std::unexpected(pause_file.error());
             }
             // The path is made UTF-8 lossily, because it travels as a command argument and as
             // JSON text.
             pause_file_text = platform::utf8_lossy(pause_file->string());
             return engine::EngineCommand{convert_args(request, pause_file_text), std::nullopt};
         },
         .announce =
             [&](const std::string& conversion_id) {
                 // The checkpoint path is derived from the input file only to report it to the
                 // page.
                 app.emit("convert-started",
                          json{{"conversionId", conversion_id},
                               {"filePath", request.pst_file_path},
                               {"format", request.format},
                               {"pauseFile", pause_file_text},
                               {"checkpointPath",
                                platform::utf8_lossy(
                                    platform::checkpoint_path(request.pst_file_path, surroundings.env).string())}});
             },
         .reader = [&](const std::string& conversion_id) { return convert_progress_reader(app, conversion_id); }},
        surroundings);
}

}  // namespace calyvex::jobs
