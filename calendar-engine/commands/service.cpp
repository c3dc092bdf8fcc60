/*
 * Runs a line-based request service: it writes one banner record, then reads requests line by line
 * and answers each with a record holding the request id, success, data and error. RequestLines
 * cuts the input into lines and drops lines over the size limit. answer_request handles "ping",
 * "version" and "exit" and answers anything else as unknown. The loop ends at "exit", at a failed
 * answer, or at the end of the input.
 */
#include "calendar-engine/commands/service.h"

#include <unistd.h>

#include <cerrno>
#include <optional>

#include "calendar-engine/output.h"

namespace calyvex::calendar_engine::commands {
namespace {

using nlohmann::json;

// "error" is JSON null when there is no error text, so every answer has the same four keys.
Record response(const std::string& id, bool success, Record data, const std::optional<std::string>& error) {
    Record out;
    out["id"] = id;
    out["success"] = success;
    out["data"] = std::move(data);
    out["error"] = error ? Record(*error) : Record(nullptr);
    return out;
}

// Answers one line; false once the service must end ("exit", or its answer could not be written).
bool answer_request(const std::string& line, const RunContext& context) {
    // Parsing with exceptions off gives a discarded value on bad JSON, which fails the is_object
    // check, so malformed lines take the same path as non-requests.
    const json request = json::parse(line, nullptr, false);
    if (!request.is_object() || !request.contains("id") || !request["id"].is_string()) {
        // A non-request costs only a note on stderr; the service goes on as long as that note can
        // be written.
        return write_line(context.stderr_fd, "Ignored a line that is not a request");
    }
    const std::string id = request["id"].get<std::string>();
    const auto command = request.find("command");
    // A string command is used as it is, any other JSON value as its JSON text, and a missing
    // command as an empty name. The last two fall through to the "Unknown command" answer.
    const std::string name = command != request.end() && command->is_string() ? command->get<std::string>()
                             : command != request.end()                       ? command->dump()
                                                                              : "";
    if (name == "ping") {
        return write_line(context.stdout_fd, compact(response(id, true, Record{{"Status", "OK"}}, std::nullopt)));
    }
    if (name == "exit") {
        // The service ends after "exit" whether or not its answer could be written.
        write_line(context.stdout_fd, compact(response(id, true, nullptr, std::nullopt)));
        return false;
    }
    if (name == "version") {
        return write_line(context.stdout_fd,
                          compact(response(id, true, Record{{"Version", ENGINE_VERSION}}, std::nullopt)));
    }
    return write_line(context.stdout_fd, compact(response(id, false, nullptr, "Unknown command: " + name)));
}

// Splits the input into lines as it arrives; a line over the limit is dropped whole, with one note.
class RequestLines {
  public:
    explicit RequestLines(int fd) : fd_(fd) {}

    // The next line without its line end, or nothing at the end of the input.
    std::optional<std::string> next(const RunContext& context) {
        for (;;) {
            // scanned_ marks how far pending_ has already been searched, so each chunk is searched
            // for a line end only once.
            const std::size_t end = pending_.find('\n', scanned_);
            if (end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                scanned_ = 0;
                // A line end that closes an over-long line already reported ends that line: what
                // came before it is dropped without a second note.
                if (std::exchange(discarding_, false))
                    continue;
                if (line.size() > MAX_REQUEST_LINE_BYTES) {
                    write_line(context.stderr_fd, "Discarded a request line over 1 MiB");
                    continue;
                }
                if (line.ends_with('\r'))
                    line.pop_back();
                return line;
            }
            scanned_ = pending_.size();
            // No line end was found and the buffered text is already over the limit. It is
            // reported once, and everything up to the next line end is thrown away so the buffer
            // does not keep growing.
            if (!discarding_ && pending_.size() > MAX_REQUEST_LINE_BYTES) {
                write_line(context.stderr_fd, "Discarded a request line over 1 MiB");
                discarding_ = true;
            }
            if (discarding_) {
                pending_.clear();
                scanned_ = 0;
            }
            char buffer[8192];
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            // A read cut short by a signal is tried again instead of being taken as the end of the
            // input.
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                if (pending_.empty() || discarding_)
                    return std::nullopt;
                // Text after the last line end is returned as a final line; a line being discarded
                // returns nothing.
                return std::exchange(pending_, std::string());
            }
            pending_.append(buffer, static_cast<std::size_t>(got));
        }
    }

  private:
    int fd_;
    std::string pending_;
    std::size_t scanned_ = 0;
    bool discarding_ = false;
};

}  // namespace

int serve_requests(int input_fd, const RunContext& context) {
    Record banner;
    banner["Service"] = "calyvexEngine";
    banner["Version"] = ENGINE_VERSION;
    banner["Pid"] = static_cast<long long>(::getpid());
    // Without a banner nobody can talk to the service, so a failed write exits with 1 before any
    // request is read.
    if (!write_line(context.stdout_fd, compact(banner)))
        return 1;
    RequestLines lines(input_fd);
    while (std::optional<std::string> line = lines.next(context)) {
        if (!answer_request(*line, context))
            return 0;
    }
    // The shell went away without "exit": nobody is left to answer.
    return 0;
}

// Reads requests from standard input and ignores any arguments.
int run_service(std::span<const std::string>, const RunContext& context) {
    return serve_requests(STDIN_FILENO, context);
}

}  // namespace calyvex::calendar_engine::commands
