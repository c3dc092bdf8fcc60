/*
 * Builds a merge command line and runs the engine once. merge_args lays out "merge", the output
 * path, the option flags, "--" and the inputs. pst_merge hands these to engine::run_engine, turns
 * a run failure into a rejection, and otherwise passes the engine::run_result JSON through
 * with_lower_case_error.
 */
#include "jobs/merge.h"

#include "engine/engine_run.h"
#include "engine/run_result.h"
#include "jobs/option_flags.h"

namespace calyvex::jobs {
namespace {

using nlohmann::json;

// Example: inputs {"a", "--resume"}, output "o" and no options give {"merge", "o", "--", "a",
// "--resume"}.
std::vector<std::string> merge_args(const std::vector<std::string>& input_files, const std::string& output_file_path,
                                    const json& options) {
    std::vector<std::string> args = {"merge", output_file_path};
    for (std::string& flag : option_flag_args(options)) {
        args.push_back(std::move(flag));
    }
    // The separator is added even when there are no flags, so inputs are never read as flags.
    args.push_back("--");
    args.insert(args.end(), input_files.begin(), input_files.end());
    return args;
}

// The interface tells a failure by a lower-case `error`; an engine answer that names its failure only as `Error`
// would otherwise be shown as a successful merge.
json with_lower_case_error(json result) {
    // An answer that already has a lower-case error keeps it unchanged, and a non-object passes
    // through as it is.
    if (!result.is_object() || result.contains("error")) {
        return result;
    }
    auto upper = result.find("Error");
    // Only a non-empty string is copied, so {"Error":""} gains no error key.
    if (upper != result.end() && upper->is_string() && !upper->get_ref<const std::string&>().empty()) {
        result["error"] = *upper;
    }
    return result;
}

}  // namespace

std::expected<json, std::string> pst_merge(const std::vector<std::string>& input_files,
                                           const std::string& output_file_path, const json& options,
                                           const engine::Surroundings& surroundings) {
    auto finished = engine::run_engine({merge_args(input_files, output_file_path, options)}, surroundings);
    if (!finished) {
        // Only a failure to run surfaces as a rejection; failures the engine itself reports arrive
        // inside the JSON.
        return std::unexpected(finished.error());
    }
    return with_lower_case_error(engine::run_result(*finished));
}

}  // namespace calyvex::jobs
