/*
 * Runs one --json request through four steps: read its text, parse it, pick a checked handler,
 * then run it and write its answer. Each step yields std::expected and runs only on the previous
 * step's success, otherwise passing that error on unchanged, so only the first failure is
 * reported, as a failure_object with exit code 2. Success and failure are both logged.
 */
#include "calendar-engine/requests/json_command.h"

#include "calendar-engine/requests/request_parser.h"

namespace calyvex::calendar_engine::requests {
namespace {

// The log names a run's service only when it is one of the known ones: the field is caller text like any other.
std::string logged_service(const Request& request) {
    // A missing or non-string field logs no service at all.
    const auto service = request.find("email_service");
    if (service == request.end() || !service->is_string()) {
        return "";
    }
    // Any string outside this list is logged as "other", so caller text never reaches the log.
    for (const std::string_view known : {"gmail", "office365", "imap", "thunderbird"}) {
        if (*service == known) {
            return " email_service=" + std::string(known);
        }
    }
    return " email_service=other";
}

}  // namespace

int run_json(std::span<const std::string> arguments, const pipeline::RunContext& context) {
    const auto text = request_text(arguments[0], context.stdin_fd);
    const auto request = text ? parse_request(*text) : std::unexpected(text.error());
    const auto handler = request ? checked_handler(*request) : std::unexpected(request.error());
    if (!handler) {
        context.log.error(handler.error());
        return answer(context, failure_object(handler.error()), 2, handler.error());
    }
    // *request is valid here, since a handler exists only when parsing succeeded.
    context.log.info("Request " + std::string((*handler)->command) + logged_service(*request));
    const Reply reply = (*handler)->run(*request, context);
    if (reply.exit_code == 0) {
        context.log.info("Request " + std::string((*handler)->command) + " succeeded");
    } else {
        // A failed reply with no error line still leaves a generic log entry.
        context.log.error(reply.error_line.empty() ? "Request failed" : reply.error_line);
    }
    return answer(context, reply.record, reply.exit_code, reply.error_line);
}

}  // namespace calyvex::calendar_engine::requests
