#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/surroundings.h"
#include "framework/window.h"
#include "mail/account_settings.h"

namespace calyvex::mail {

// The arguments of one send, as the interface sends them.
struct SendArguments {
    std::string pst_file_path;
    AccountSettings account;
    bool remove_duplicates = false;
    bool send_without_attachments = false;
    bool preserve_structure = false;
    nlohmann::json options;  // read only for resuming from an earlier send log
};

// Delivers a calendar file's items to a mail account by one tracked engine run "send_<millis>": the request goes to
// the engine on its standard input, the run is announced with "send-started", each progress line becomes a
// "send-progress" event and rewrites the run's send log, and the run can be paused, resumed and cancelled by its
// identifier. Answers the engine's JSON on success, the send failure object for a non-zero exit, or the parse
// failure object for an answer that holds no JSON. Rejected with the engine lookup's text, "Failed to generate
// timestamp: {}", the temporary folder's error, "Failed to execute backend: {}", "Failed to get process ID" or
// "Failed to wait for backend: {}".
std::expected<nlohmann::json, std::string> pst_send(const SendArguments& arguments, framework::WindowHandle window,
                                                    const engine::Surroundings& surroundings = {});

// The send failure of a finished run with a non-zero exit code.
nlohmann::json send_failure(const std::string& send_id, const platform::FinishedRun& run);

}  // namespace calyvex::mail
