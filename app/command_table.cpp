// The command table: each row reads its command's arguments in the table's order and answers with the command's
// function.
#include <array>

#include "app/close_confirmation.h"
#include "app/dispatch.h"
#include "app/greet.h"
#include "app/open_url.h"
#include "app/setup.h"
#include "discovery/detection.h"
#include "discovery/detection_cache.h"
#include "discovery/detection_cancel.h"
#include "discovery/folder_scan.h"
#include "discovery/pickers.h"
#include "engine/pause_file.h"
#include "engine/service_health.h"
#include "explorer/explore.h"
#include "explorer/extract_folder.h"
#include "framework/app_core.h"
#include "jobs/cancel.h"
#include "jobs/convert.h"
#include "jobs/engine_logs.h"
#include "jobs/export_directory.h"
#include "jobs/merge.h"
#include "jobs/resume_available.h"
#include "jobs/resume_details.h"
#include "mail/deep_link.h"
#include "mail/oauth_start.h"
#include "mail/send.h"
#include "mail/token_steps.h"
#include "mail/validate_credentials.h"

namespace calyvex::app {
namespace {

using S = std::string;
using L = std::vector<std::string>;
using OJ = std::optional<Json>;

// greet's text is wrapped in a Result because run answers only Results. An empty name is passed
// through, giving "Hello, ! ...".
void greet_row(const Invocation& in) {
    in.run(read_args(in.args, Text{"name"}), [](const S& name) { return Result<S>(greet(name)); });
}

// The row reads no arguments and answers nothing itself. It hands the responder to
// close_splashscreen_invoke, together with a handle copied out of the const invocation.
void close_splashscreen_row(const Invocation& in) {
    framework::AppHandle app = in.app;
    close_splashscreen_invoke(app, in.call.responder);
}

// confirm_close_app never returns, so the row never answers; the death test treats any output from
// the responder as a failure.
void confirm_close_app_row(const Invocation& in) {
    confirm_close_app(in.call.window);
}

// The empty success is answered as null. Because the row reads no keys, even a bytes body gets a
// successful answer.
void cancel_close_app_row(const Invocation& in) {
    in.answer(cancel_close_app());
}

// Capturing in by reference holds even for this Async row: run calls the lambda before returning,
// while the spawned task still owns the invocation.
void open_url_row(const Invocation& in) {
    in.run(read_args(in.args, Text{"url"}), [&](const S& url) { return open_url(in.app, url); });
}

// This row and the next read no arguments and answer the engine call's Result as it is.
void get_service_health_row(const Invocation& in) {
    in.answer(engine::get_service_health());
}

void restart_backend_row(const Invocation& in) {
    in.answer(engine::restart_backend());
}

// The file picker receives the window system's native dialogs and the responder. It answers later
// from the dialog, so the row returns unanswered.
void select_pst_files_row(const Invocation& in) {
    discovery::select_pst_files(in.app.core()->window_system().native_dialogs(), in.call.responder);
}

// This row works like the file picker, with a folder dialog instead.
void select_pst_folder_row(const Invocation& in) {
    discovery::select_pst_folder(in.app.core()->window_system().native_dialogs(), in.call.responder);
}

// The scan's value is wrapped in Result<Json> so that run can answer it; a missing or mistyped
// folderPath is rejected before any scan.
void scan_folder_for_pst_files_row(const Invocation& in) {
    in.run(read_args(in.args, Text{"folderPath"}),
           [](const S& folder_path) { return Result<Json>(discovery::scan_folder_for_pst_files(folder_path)); });
}

// Detection needs the calling window as well as the id, so the window is taken from the invocation
// by reference.
void detect_outlook_pst_files_row(const Invocation& in) {
    in.run(read_args(in.args, Text{"detectionId"}),
           [&](const S& id) { return discovery::detect_outlook_pst_files(in.call.window, id); });
}

// The cancel takes the same detectionId text that a detection was started with.
void cancel_detection_row(const Invocation& in) {
    in.run(read_args(in.args, Text{"detectionId"}), [](const S& id) { return discovery::cancel_detection(id); });
}

// This row reads no arguments and answers the cache clear's Result.
void clear_pst_cache_row(const Invocation& in) {
    in.answer(discovery::clear_pst_cache());
}

// The explorer function is passed directly as the command, and std::apply calls it with the
// one-string tuple that read_args returns.
void pst_explore_row(const Invocation& in) {
    in.run(read_args(in.args, Text{"pstFilePath"}), explorer::pst_explore);
}

// Int32 accepts only integers within the i32 range. For example 2.5, "2" and 2147483648 are
// rejected naming attachmentIndex before the explorer is ever called.
void pst_extract_attachment_row(const Invocation& in) {
    in.run(read_args(in.args, Text{"pstFilePath"}, Text{"messageId"}, Int32{"attachmentIndex"}),
           explorer::pst_extract_attachment);
}

// The folder extraction is the only explorer call that also gets the calling window.
void pst_extract_folder_row(const Invocation& in) {
    in.run(read_args(in.args, Text{"pstFilePath"}, Text{"folderId"}), [&](const S& pst_file_path, const S& folder_id) {
        return explorer::pst_extract_folder(in.call.window, pst_file_path, folder_id);
    });
}

// OptionalJson accepts a missing or null options key. value_or turns an empty optional into a
// default-constructed Json before the fields are passed in this order.
void pst_convert_row(const Invocation& in) {
    in.run(read_args(in.args, Text{"pstFilePath"}, Text{"format"}, Text{"outputDirectory"}, Text{"messageId"},
                     OptionalJson{"options"}),
           [&](const S& pst_file_path, const S& format, const S& output_directory, const S& message_id,
               const OJ& options) {
               return jobs::pst_convert({pst_file_path, format, output_directory, message_id, options.value_or(Json())},
                                        in.call.window);
           });
}

// TextList fails on the first element that is not a string; for example {"a.ics", 1} is rejected
// naming inputFiles, and pst_merge is not called.
void pst_merge_row(const Invocation& in) {
    in.run(read_args(in.args, TextList{"inputFiles"}, Text{"outputFilePath"}, OptionalJson{"options"}),
           [](const L& input_files, const S& output_file_path, const OJ& options) {
               return jobs::pst_merge(input_files, output_file_path, options.value_or(Json()));
           });
}

// Cancel, pause and resume each take only conversionId. Pause and resume come from the engine
// module, cancel from the jobs module.
void pst_cancel_row(const Invocation& in) {
    in.run(read_args(in.args, Text{"conversionId"}), [](const S& id) { return jobs::pst_cancel(id); });
}

void pst_pause_row(const Invocation& in) {
    in.run(read_args(in.args, Text{"conversionId"}), [](const S& id) { return engine::pst_pause(id); });
}

void pst_resume_row(const Invocation& in) {
    in.run(read_args(in.args, Text{"conversionId"}), [](const S& id) { return engine::pst_resume(id); });
}

// This row reads no arguments and answers the log read's Result.
void pst_read_logs_row(const Invocation& in) {
    in.answer(jobs::pst_read_logs());
}

// This row and the next both key on pstFilePath and differ only in the jobs function they answer
// with.
void pst_resume_available_row(const Invocation& in) {
    in.run(read_args(in.args, Text{"pstFilePath"}), [](const S& path) { return jobs::pst_resume_available(path); });
}

void pst_resume_details_row(const Invocation& in) {
    in.run(read_args(in.args, Text{"pstFilePath"}), [](const S& path) { return jobs::pst_resume_details(path); });
}

// The directory picker receives the native dialogs, the calling window's label and the responder.
// It answers later, so the row returns without answering.
void select_export_directory_row(const Invocation& in) {
    jobs::select_export_directory(in.app.core()->window_system().native_dialogs(), in.call.window.label(),
                                  in.call.responder);
}

// The account's fields, which a send and a credential check both take, read in the order of the settings.
Result<mail::AccountSettings> read_account_settings(const ArgReader& args) {
    // make_from_tuple builds AccountSettings from these 13 values in exactly this order, so a
    // reorder here must match the order AccountSettings takes them. Swapping two Text keys would
    // still compile but would mix up the fields.
    auto fields =
        read_args(args, Text{"emailService"}, Text{"username"}, Text{"password"}, Text{"server"},
                  Text{"destinationFolder"}, Text{"tenantId"}, Text{"clientId"}, Text{"clientSecret"}, Text{"port"},
                  Boolean{"useSsl"}, Boolean{"useOauth"}, Text{"oauthToken"}, Text{"refreshToken"});
    // The error text is re-wrapped with fail because the tuple's Result type differs from this
    // function's result type.
    if (!fields)
        return framework::fail(fields.error());
    return std::make_from_tuple<mail::AccountSettings>(std::move(*fields));
}

void pst_send_row(const Invocation& in) {
    // The file comes first, then the account, then the send's own switches: the first failure in that order answers.
    auto file = read_args(in.args, Text{"pstFilePath"});
    if (!file) {
        in.call.responder.reject(file.error());
        return;
    }
    // The account comes second: a missing refreshToken is reported even when removeDuplicates is
    // mistyped too.
    auto account = read_account_settings(in.args);
    if (!account) {
        in.call.responder.reject(account.error());
        return;
    }
    // The send's own switches are optional; each missing one becomes false and missing options
    // becomes a default Json.
    in.run(read_args(in.args, OptionalBoolean{"removeDuplicates"}, OptionalBoolean{"sendWithoutAttachments"},
                     OptionalBoolean{"preserveStructure"}, OptionalJson{"options"}),
           [&](const std::optional<bool>& remove_duplicates, const std::optional<bool>& send_without_attachments,
               const std::optional<bool>& preserve_structure, const OJ& options) {
               // file is a one-element tuple, so std::get<0> takes the path out of it.
               return mail::pst_send({std::get<0>(*file), *account, remove_duplicates.value_or(false),
                                      send_without_attachments.value_or(false), preserve_structure.value_or(false),
                                      options.value_or(Json())},
                                     in.call.window);
           });
}

// Only the account is read, so the first missing field in the settings order decides the
// rejection; with emailService and useOauth both absent, emailService is named.
void validate_credentials_row(const Invocation& in) {
    auto account = read_account_settings(in.args);
    if (!account) {
        in.call.responder.reject(account.error());
        return;
    }
    in.answer(mail::validate_credentials(*account));
}

// All seven flow settings are required texts, passed to the flow in this order together with the
// application handle.
void initiate_oauth2_flow_row(const Invocation& in) {
    in.run(read_args(in.args, Text{"service"}, Text{"clientId"}, Text{"clientSecret"}, Text{"redirectUri"},
                     Text{"authorizationEndpoint"}, Text{"tokenEndpoint"}, Text{"scope"}),
           [&](const S& service, const S& client_id, const S& client_secret, const S& redirect_uri,
               const S& authorization_endpoint, const S& token_endpoint, const S& scope) {
               return mail::initiate_oauth2_flow(in.app, {service, client_id, client_secret, redirect_uri,
                                                          authorization_endpoint, token_endpoint, scope});
           });
}

// The code exchange needs no application handle, so its lambda captures nothing.
void exchange_oauth2_token_row(const Invocation& in) {
    in.run(read_args(in.args, Text{"code"}, Text{"codeVerifier"}, Text{"clientId"}, Text{"clientSecret"},
                     Text{"redirectUri"}, Text{"tokenEndpoint"}),
           [](const S& code, const S& code_verifier, const S& client_id, const S& client_secret, const S& redirect_uri,
              const S& token_endpoint) {
               return mail::exchange_oauth2_token(code, code_verifier, client_id, client_secret, redirect_uri,
                                                  token_endpoint);
           });
}

// The refresh takes five required texts in this order and, like the exchange, no application
// handle.
void refresh_oauth2_token_row(const Invocation& in) {
    in.run(read_args(in.args, Text{"service"}, Text{"refreshToken"}, Text{"clientId"}, Text{"clientSecret"},
                     Text{"tokenEndpoint"}),
           [](const S& service, const S& refresh_token, const S& client_id, const S& client_secret,
              const S& token_endpoint) {
               return mail::refresh_oauth2_token(service, refresh_token, client_id, client_secret, token_endpoint);
           });
}

// The deep link handler gets the application handle and the url text.
void handle_oauth_deep_link_row(const Invocation& in) {
    in.run(read_args(in.args, Text{"url"}), [&](const S& url) { return mail::handle_oauth_deep_link(in.app, url); });
}

using enum CommandMode;

// Sync rows run inside invoke_handler on the calling thread; Async rows run on a spawned task,
// which reads the arguments and answers from there. Lookup matches names exactly, so with unique
// names the row order does not matter.
constexpr auto COMMANDS = std::to_array<CommandRow>({
    {"greet", Sync, greet_row},
    {"close_splashscreen", Sync, close_splashscreen_row},
    {"confirm_close_app", Async, confirm_close_app_row},
    {"cancel_close_app", Async, cancel_close_app_row},
    {"open_url", Async, open_url_row},
    {"get_service_health", Async, get_service_health_row},
    {"restart_backend", Async, restart_backend_row},
    {"select_pst_files", Sync, select_pst_files_row},
    {"select_pst_folder", Sync, select_pst_folder_row},
    {"scan_folder_for_pst_files", Sync, scan_folder_for_pst_files_row},
    {"detect_outlook_pst_files", Async, detect_outlook_pst_files_row},
    {"cancel_detection", Async, cancel_detection_row},
    {"clear_pst_cache", Async, clear_pst_cache_row},
    {"pst_explore", Sync, pst_explore_row},
    {"pst_extract_attachment", Sync, pst_extract_attachment_row},
    {"pst_extract_folder", Async, pst_extract_folder_row},
    {"pst_convert", Async, pst_convert_row},
    {"pst_merge", Async, pst_merge_row},
    {"pst_cancel", Async, pst_cancel_row},
    {"pst_pause", Async, pst_pause_row},
    {"pst_resume", Async, pst_resume_row},
    {"pst_read_logs", Sync, pst_read_logs_row},
    {"pst_resume_available", Sync, pst_resume_available_row},
    {"pst_resume_details", Async, pst_resume_details_row},
    {"select_export_directory", Sync, select_export_directory_row},
    {"pst_send", Async, pst_send_row},
    {"validate_credentials", Sync, validate_credentials_row},
    {"initiate_oauth2_flow", Async, initiate_oauth2_flow_row},
    {"exchange_oauth2_token", Async, exchange_oauth2_token_row},
    {"refresh_oauth2_token", Async, refresh_oauth2_token_row},
    {"handle_oauth_deep_link", Sync, handle_oauth_deep_link_row},
});

// A second row of one name would never be reached.
constexpr bool names_are_unique(std::span<const CommandRow> rows) {
    // Each pair of rows is compared once at compile time; the 31 rows give 31·30/2 = 465
    // comparisons.
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = i + 1; j < rows.size(); ++j)
            if (rows[i].name == rows[j].name)
                return false;
    return true;
}
// A duplicate name stops the build here; find_row would otherwise return only the first row of a
// length group that matches.
static_assert(names_are_unique(COMMANDS), "every command of the table has a name of its own");

}  // namespace

// The span points into a static constexpr array that lives for the whole program, so the row
// pointers that dispatch keeps stay valid.
std::span<const CommandRow> command_table() {
    return COMMANDS;
}

}  // namespace calyvex::app
