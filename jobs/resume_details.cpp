/*
 * Reports the interrupted run that an input file's checkpoint records. pst_resume_details first
 * asks pst_resume_available, and a failure or null answer from it passes through unchanged.
 * Otherwise read_checkpoint_bytes reads the file, the text is parsed as JSON, and run_of copies
 * out the run's identity fields. If any of these steps fails, the call still succeeds and answers
 * CheckpointPath with an Error text, so the caller learns where the checkpoint lies and why it
 * cannot be used.
 */
#include "jobs/resume_details.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/json_text.h"
#include "jobs/resume_available.h"
#include "platform/unique_fd.h"
#include "platform/utf8.h"

namespace calyvex::jobs {
namespace {

using nlohmann::json;

// Far above a checkpoint's size: its longest part, the list of finished files, holds one path per item.
constexpr off_t MAX_CHECKPOINT_BYTES = off_t{64} << 20;

// The file's bytes; a named pipe or a device under the checkpoint's name is refused without waiting on it.
std::expected<std::string, std::string> read_checkpoint_bytes(const std::string& path) {
    // O_NOFOLLOW makes a symbolic link at the path fail the open. O_NONBLOCK keeps the open from
    // waiting for a writer when the path is a FIFO.
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.valid()) {
        return std::unexpected(std::string(std::strerror(errno)));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return std::unexpected(std::string(std::strerror(errno)));
    }
    if (!S_ISREG(info.st_mode)) {
        return std::unexpected(std::string("Not a regular file"));
    }
    // The size comes from the opened descriptor, so a file over 64 MiB is refused before any byte
    // is read.
    if (info.st_size > MAX_CHECKPOINT_BYTES) {
        return std::unexpected(std::string("Checkpoint too large"));
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::unexpected(std::string(std::strerror(errno)));
        }
        // The cap is checked before appending, so text that grew past the fstat size stops after
        // at most one more buffer.
        if (got == 0 || bytes.size() > static_cast<std::size_t>(MAX_CHECKPOINT_BYTES)) {
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

// The identity of the run, checked field by field: a checkpoint of another version or a damaged one answers why.
std::expected<json, std::string> run_of(const json& checkpoint) {
    if (!checkpoint.is_object()) {
        return std::unexpected(std::string("Checkpoint is not an object"));
    }
    // Only the five identity fields go into run, so keys such as Version or OutputFiles are
    // dropped.
    json run = json::object();
    for (const char* key : {"InputPath", "Format", "OutputDirectory"}) {
        const auto field = checkpoint.find(key);
        if (field == checkpoint.end() || !field->is_string()) {
            return std::unexpected(std::string("Checkpoint has no text ") + key);
        }
        run[key] = *field;
    }
    for (const char* key : {"NextIndex", "TotalItems"}) {
        const auto field = checkpoint.find(key);
        if (field == checkpoint.end() || !field->is_number_integer()) {
            return std::unexpected(std::string("Checkpoint has no number ") + key);
        }
        run[key] = *field;
    }
    return run;
}

}  // namespace

std::expected<json, std::string> pst_resume_details(const std::string& pst_file_path, const platform::EnvLookup& env) {
    auto available = pst_resume_available(pst_file_path, env);
    if (!available || available->is_null()) {
        return available;
    }
    const std::string path = platform::checkpoint_path(pst_file_path, env).string();
    json details{{"CheckpointPath", *available}};
    auto bytes = read_checkpoint_bytes(path);
    if (!bytes) {
        details["Error"] = bytes.error();
        return details;
    }
    auto checkpoint = engine::read_json_text(platform::utf8_lossy(*bytes));
    // A parse error's text becomes run's error, so both failures take one branch.
    auto run = checkpoint ? run_of(*checkpoint) : std::unexpected(checkpoint.error());
    if (!run) {
        details["Error"] = run.error();
        return details;
    }
    details.update(*run);
    return details;
}

}  // namespace calyvex::jobs
