/*
 * Reports whether a checkpoint exists for an input file. It rejects paths without a file stem,
 * requires an application-data root, then checks for anything at platform::checkpoint_path,
 * answering the path as text or null.
 */
#include "jobs/resume_available.h"

#include <system_error>

#include "platform/utf8.h"

namespace calyvex::jobs {

std::expected<nlohmann::json, std::string> pst_resume_available(const std::string& pst_file_path,
                                                                const platform::EnvLookup& env) {
    if (!platform::file_stem(pst_file_path)) {
        return std::unexpected("Invalid PST file path");
    }
    if (platform::app_data_root(env).empty()) {
        return std::unexpected("APPDATA not set");
    }
    const std::filesystem::path checkpoint = platform::checkpoint_path(pst_file_path, env);
    std::error_code ec;
    // This form of exists returns false on error, so an unreadable location answers null rather
    // than failing.
    if (!std::filesystem::exists(checkpoint, ec)) {
        return nullptr;
    }
    return platform::utf8_lossy(checkpoint.string());
}

}  // namespace calyvex::jobs
