#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/folders.h"

namespace calyvex::mail {

// "pst_send_log_<send id>.json" in the private temporary folder.
std::expected<std::filesystem::path, std::string> send_log_path(const std::string& send_id,
                                                                const platform::EnvLookup& env);

// One record of a send log: the values of the run's last progress line.
struct SendLogRecord {
    std::string send_id;
    std::int32_t current = 0;
    std::int32_t total = 0;
    std::string message;
    std::int64_t timestamp = 0;  // Unix milliseconds, 0 for a clock before 1970
};

// Replaces the log's whole content with the record, through a temporary file beside it and a rename, so that a
// reader (a later resume) never sees half a record. Fails with the system's description.
std::expected<void, std::string> write_send_log(const std::filesystem::path& path, const SendLogRecord& record);

// The resume offset of a send: the low 32 bits of the integer `current` of the log that `options` names with
// "resumeFromLog": true and "resumeLogPath"; 0 for anything else, without a message.
std::int32_t resume_offset(const nlohmann::json& options);

}  // namespace calyvex::mail
