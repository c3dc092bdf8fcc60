/*
 * Builds the path of a send's progress log, writes one record into it and reads a resume offset
 * back from an earlier log named in the send options. Writing goes through a temporary file beside
 * the log and a rename, so the log is replaced whole. Reading is lenient: an unreadable file,
 * invalid UTF-8, broken JSON or a non-integer `current` all give 0.
 */
#include "mail/send_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/utf8.h"

namespace calyvex::mail {
namespace {

// `strerror` reads `errno`, so callers must take this text before any later system call can
// overwrite it.
std::string system_error_text() {
    return std::strerror(errno);
}

}  // namespace

std::expected<std::filesystem::path, std::string> send_log_path(const std::string& send_id,
                                                                const platform::EnvLookup& env) {
    auto folder = platform::private_temp_folder(env);
    if (!folder)
        return std::unexpected(folder.error());
    // For send id "send_5" this is <private temp folder>/pst_send_log_send_5.json; a failed folder
    // lookup passes its error on unchanged.
    return *folder / ("pst_send_log_" + send_id + ".json");
}

// Only the message is dumped with the `replace` handler, which turns invalid UTF-8 into U+FFFD
// instead of throwing.
std::expected<void, std::string> write_send_log(const std::filesystem::path& path, const SendLogRecord& record) {
    // Written by hand to keep the record's field order.
    const std::string text =
        "{\"current\":" + std::to_string(record.current) + ",\"message\":" +
        nlohmann::json(record.message).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
        ",\"sendId\":" + nlohmann::json(record.send_id).dump() + ",\"timestamp\":" + std::to_string(record.timestamp) +
        ",\"total\":" + std::to_string(record.total) + "}";
    // `mkstemp` creates the file and fills in the six X's in place, which is why `temp` must be a
    // writable buffer.
    std::string temp = path.string() + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return std::unexpected(system_error_text());
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        // A write cut short by a signal is simply retried from the same offset.
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write also counts as a failure, so the loop cannot spin forever.
        if (n <= 0) {
            // Taken before `close` and `unlink`, which may change `errno`.
            std::string error = system_error_text();
            ::close(fd);
            ::unlink(temp.c_str());
            return std::unexpected(error);
        }
        written += static_cast<std::size_t>(n);
    }
    // `rename` runs only after `close` succeeded, and it replaces any existing log in one step.
    if (::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        std::string error = system_error_text();
        ::unlink(temp.c_str());
        return std::unexpected(error);
    }
    return {};
}

std::int32_t resume_offset(const nlohmann::json& options) {
    if (!options.is_object())
        return 0;
    auto from_log = options.find("resumeFromLog");
    auto log_path = options.find("resumeLogPath");
    if (from_log == options.end() || !from_log->is_boolean() || !from_log->get<bool>() || log_path == options.end() ||
        !log_path->is_string())
        return 0;
    std::ifstream file(log_path->get<std::string>(), std::ios::binary);
    if (!file)
        return 0;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    // Rejected before parsing, so the JSON parser only ever sees valid UTF-8.
    if (file.bad() || !platform::is_valid_utf8(bytes.str()))
        return 0;
    // With exceptions off, broken JSON or trailing text such as `{"current":17} x` yields a
    // discarded value, which is not an object.
    const nlohmann::json log = nlohmann::json::parse(bytes.str(), nullptr, false);
    if (!log.is_object())
        return 0;
    auto current = log.find("current");
    // An integer beyond the signed 64-bit range reads as unsigned, or as a fraction when even larger.
    if (current == log.end() || current->is_number_float() || !current->is_number_integer())
        return 0;
    std::int64_t value = 0;
    if (current->is_number_unsigned()) {
        const std::uint64_t unsigned_value = current->get<std::uint64_t>();
        // Values above INT64_MAX give 0 rather than wrapping.
        if (unsigned_value > static_cast<std::uint64_t>(INT64_MAX))
            return 0;
        value = static_cast<std::int64_t>(unsigned_value);
    } else {
        value = current->get<std::int64_t>();
    }
    // Keeps the low 32 bits: 4294967301 (2^32 + 5) gives 5, 2147483648 gives INT32_MIN, and -3
    // stays -3.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

}  // namespace calyvex::mail
