/*
 * Runs one send as a tracked engine run. The command callback derives the pause file and log paths
 * from the run identifier, builds the request and prints a redacted report. The announce, reader
 * and result callbacks then use those paths and the identifier. All four callbacks share
 * pause_file_text, log_path and id by reference, so they rely on the command callback running
 * first. A non-zero exit becomes the send failure object, and output that is not JSON becomes a
 * parse failure object.
 */
#include "mail/send.h"

#include <cstdio>
#include <utility>

#include "engine/backend_output.h"
#include "engine/pause_file.h"
#include "engine/progress_line.h"
#include "engine/tracked_run.h"
#include "framework/app.h"
#include "mail/json_request.h"
#include "mail/send_log.h"
#include "platform/clock.h"
#include "platform/utf8.h"

namespace calyvex::mail {
namespace {

using nlohmann::json;

void write_console(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

std::string yes_no(bool value) {
    return value ? "true" : "false";
}

// What the console may show of a send: whether tokens are there and how long the access token is, never a
// password, a client secret or a token.
void write_send_report(const SendArguments& arguments, const std::string& send_id, const std::string& engine_path) {
    const AccountSettings& account = arguments.account;
    // Only the presence and length of the tokens are shown, never their text.
    write_console("🚀 Invoking backend for send operation\n  Send ID: " + send_id +
                  "\n  Email Service: " + account.email_service + "\n  Use OAuth: " + yes_no(account.use_oauth) +
                  "\n  OAuth Token Present: " + yes_no(!account.oauth_token.empty()) +
                  "\n  OAuth Token Length: " + std::to_string(account.oauth_token.size()) +
                  "\n  Refresh Token Present: " + yes_no(!account.refresh_token.empty()) +
                  "\n  PST File: " + arguments.pst_file_path + "\n  Username: " + account.username +
                  "\n  Backend Path: " + engine_path + "\n");
}

json send_request(const SendArguments& arguments, const std::string& pause_file, std::int32_t offset) {
    // The account keys are copied first. The send keys are set after them and overwrite any key of
    // the same name, so "command" is always "send".
    json request = account_request_keys(arguments.account);
    request["command"] = "send";
    request["pst_file_path"] = arguments.pst_file_path;
    request["remove_duplicates"] = arguments.remove_duplicates;
    request["send_without_attachments"] = arguments.send_without_attachments;
    request["preserve_structure"] = arguments.preserve_structure;
    request["pause_file"] = pause_file;
    request["resume_offset"] = offset;
    return request;
}

// Emits "send-progress" and rewrites the send log for every progress line; a line that is not UTF-8 ends the
// reading, as for every run's reader.
platform::LineHandler send_progress_reader(framework::AppHandle app, std::string send_id,
                                           std::filesystem::path log_path, std::function<std::int64_t()> now_millis) {
    return [app = std::move(app), send_id = std::move(send_id), log_path = std::move(log_path),
            now_millis = std::move(now_millis)](std::string_view line) {
        if (!platform::is_valid_utf8(line))
            return false;
        // Lines that are not progress lines are skipped, but reading goes on.
        auto progress = engine::read_progress_line(line);
        if (!progress)
            return true;
        app.emit("send-progress", json{{"sendId", send_id},
                                       {"current", progress->current},
                                       {"total", progress->total},
                                       {"message", progress->message}});
        // A negative clock reading is written to the log as 0.
        const std::int64_t now = now_millis();
        // A log that cannot be written costs the resume point, not the send.
        (void)write_send_log(log_path,
                             {send_id, progress->current, progress->total, progress->message, now < 0 ? 0 : now});
        return true;
    };
}

// Picks the failure text in this order. Empty stdout gives the stderr text; stdout that does not
// parse gives "Backend failed: " plus stdout. A JSON object's string "error" comes first, then
// "Error". Anything else gives the prefixed stdout; for example {"Error":"x"} gives "x" and [1]
// gives "Backend command failed: [1]".
std::string failure_message(const std::string& stdout_text, const std::string& stderr_text) {
    if (stdout_text.empty())
        return "Backend command failed: " + stderr_text;
    auto value = engine::parse_backend_output(stdout_text);
    if (!value)
        return "Backend failed: " + stdout_text;
    if (value->is_object()) {
        if (auto error = value->find("error"); error != value->end() && error->is_string())
            return error->get<std::string>();
        if (auto error = value->find("Error"); error != value->end() && error->is_string())
            return error->get<std::string>();
    }
    return "Backend command failed: " + stdout_text;
}

}  // namespace

json send_failure(const std::string& send_id, const platform::FinishedRun& run) {
    // The lossy conversion replaces invalid bytes, so both texts can go into JSON strings.
    const std::string stdout_text = platform::utf8_lossy(run.stdout_bytes);
    const std::string stderr_text = platform::utf8_lossy(run.stderr_bytes);
    write_console("❌ Backend command failed for send_id: " + send_id + "\nExit code: Some(" +
                  std::to_string(run.exit_code) + ")\nStderr: " + stderr_text + "\nStdout: " + stdout_text + "\n");
    const std::string message = failure_message(stdout_text, stderr_text);
    // The same message goes under both "Error" and "error".
    return {{"Error", message},
            {"error", message},
            {"exit_code", run.exit_code},
            {"stderr", stderr_text},
            {"stdout", stdout_text}};
}

std::expected<json, std::string> pst_send(const SendArguments& arguments, framework::WindowHandle window,
                                          const engine::Surroundings& surroundings) {
    const framework::AppHandle app = window.app();
    std::string pause_file_text;
    std::filesystem::path log_path;
    std::string id;
    return engine::run_tracked(
        {.id_prefix = "send_",
         .command = [&](const std::string& send_id,
                        const std::string& engine_path) -> std::expected<engine::EngineCommand, std::string> {
             // The identifier is kept for the result callback, which receives only the finished
             // run.
             id = send_id;
             auto pause_file = engine::pause_file_path(send_id, surroundings.env);
             if (!pause_file)
                 return std::unexpected(pause_file.error());
             auto log = send_log_path(send_id, surroundings.env);
             if (!log)
                 return std::unexpected(log.error());
             // The pause path is kept as UTF-8 text both for the request and for the
             // "send-started" event.
             pause_file_text = platform::utf8_lossy(pause_file->string());
             log_path = *log;
             // The resume offset is read from the options, which hold an earlier send log.
             const json request = send_request(arguments, pause_file_text, resume_offset(arguments.options));
             write_send_report(arguments, send_id, engine_path);
             return json_request_command(request);
         },
         .announce =
             [&](const std::string& send_id) {
                 app.emit("send-started", json{{"sendId", send_id},
                                               {"emailService", arguments.account.email_service},
                                               {"filePath", arguments.pst_file_path},
                                               {"logFilePath", platform::utf8_lossy(log_path.string())},
                                               {"pauseFile", pause_file_text}});
             },
         .reader =
             [&](const std::string& send_id) {
                 return send_progress_reader(app, send_id, log_path, surroundings.now_millis);
             },
         .result = [&](const platform::FinishedRun& run) -> json {
             // Only a zero exit reaches the parse. A parse failure is still answered as a value
             // and keeps the raw output.
             if (run.exit_code != 0)
                 return send_failure(id, run);
             auto value = engine::parse_backend_output(run.stdout_bytes);
             if (value)
                 return *value;
             write_console("⚠ Failed to parse backend response: " + value.error() + "\n");
             return {{"error", "Failed to parse backend response: " + value.error()},
                     {"raw_output", platform::utf8_lossy(run.stdout_bytes)}};
         }},
        surroundings);
}

}  // namespace calyvex::mail
