/*
 * Saves, loads and compares the checkpoints of convert runs as JSON. write_checkpoint serialises
 * through to_json into a randomly named temporary beside the target, syncs it and renames it into
 * place, so a reader sees the old file or the new one whole; remove_stale_checkpoint_temporaries
 * clears what interrupted writes left. read_checkpoint accepts versions 1 and 2 and turns any
 * missing field, wrong type or bad path into nullopt. input_identity and options_hash supply
 * fields that checkpoint_matches compares against a found checkpoint.
 */
#include "calendar-engine/pipeline/checkpoint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <random>

#include "calendar-engine/engine_log.h"
#include "calendar-engine/pipeline/stored_path.h"
#include "platform/clock.h"
#include "platform/fnv1a.h"
#include "platform/folders.h"
#include "platform/unique_fd.h"

namespace calyvex::calendar_engine::pipeline {
namespace {

namespace fs = std::filesystem;

// One random_device draw padded to eight lowercase hex digits, e.g. 0x1f becomes "0000001f",
// giving the fixed-length name part that remove_stale_checkpoint_temporaries looks for.
std::string random_hex8() {
    std::random_device device;
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(device()));
    return text;
}

// Always writes version 2, so output_files is not written. Absent optionals become JSON null
// rather than missing keys, ordered_json keeps keys in insertion order, and UpdatedAt is stamped
// at serialisation time.
nlohmann::ordered_json to_json(const Checkpoint& checkpoint) {
    nlohmann::ordered_json json;
    json["Version"] = 2;
    json["InputPath"] = stored_path(checkpoint.input_path);
    json["InputSize"] = checkpoint.input_size;
    json["InputMtime"] = checkpoint.input_mtime_ns;
    json["InputDigest"] = checkpoint.input_digest;
    json["Format"] = checkpoint.format;
    json["OutputDirectory"] = stored_path(checkpoint.output_directory);
    json["OptionsHash"] = checkpoint.options_hash;
    json["NextIndex"] = checkpoint.next_index;
    json["TotalItems"] = checkpoint.total_items;
    if (checkpoint.finished_files) {
        json["FinishedFiles"] = {{"Path", stored_path(checkpoint.finished_files->path)},
                                 {"Bytes", checkpoint.finished_files->bytes}};
    } else {
        json["FinishedFiles"] = nullptr;
    }
    json["PendingFile"] = checkpoint.pending_file;
    if (checkpoint.partial_output) {
        json["PartialOutput"] = {{"Path", stored_path(checkpoint.partial_output->path)},
                                 {"Bytes", checkpoint.partial_output->bytes}};
    } else {
        json["PartialOutput"] = nullptr;
    }
    if (checkpoint.publishing) {
        nlohmann::ordered_json names = nlohmann::ordered_json::array();
        for (const auto& name : checkpoint.publishing->names) {
            names.push_back({{"From", stored_path(name.from)}, {"To", stored_path(name.to)}});
        }
        json["Publishing"] = {{"Converted", checkpoint.publishing->converted}, {"Names", std::move(names)}};
    } else {
        json["Publishing"] = nullptr;
    }
    json["UpdatedAt"] = utc_timestamp(platform::unix_time_millis());
    return json;
}

// A stored path, or a failure that makes the checkpoint unreadable.
std::string path_at(const nlohmann::json& value) {
    auto path = path_of_stored(value);
    if (!path) {
        // The throw is caught in read_checkpoint and becomes nullopt.
        throw std::invalid_argument("not a stored path");
    }
    return *path;
}

// Retries EINTR and partial writes; any other failure returns strerror's text.
std::expected<void, std::string> write_all(int fd, const std::string& bytes) {
    std::string_view rest = bytes;
    while (!rest.empty()) {
        ssize_t written = write(fd, rest.data(), rest.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(std::string(std::strerror(errno)));
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace

// Modification time in nanoseconds since the epoch: tv_sec 2 and tv_nsec 5 give 2000000005. A
// failed stat returns strerror's text.
std::expected<InputIdentity, std::string> input_identity(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return std::unexpected(std::string(std::strerror(errno)));
    }
    return InputIdentity{static_cast<std::uint64_t>(info.st_size),
                         static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
}

// Only flags that change the format's bytes enter the hash, so other options leave a checkpoint
// valid. Item id "x" with one such flag f=1 hashes "itemId=x\nf=1\n".
std::string options_hash(const std::string& item_id, const ConvertOptions& options,
                         const writers::FormatEntry& format) {
    std::string lines = "itemId=" + item_id + "\n";
    for (const auto& [flag, value] : options.decoded_values) {
        if (writers::changes_bytes(format, flag)) {
            lines += flag + "=" + value + "\n";
        }
    }
    return platform::Fnv1a64().add(lines).hex();
}

// Each failure returns CHECKPOINT_WRITE_ERROR plus the reason and removes the temporary; the old
// checkpoint stays as it was until the rename.
std::expected<void, std::string> write_checkpoint(const fs::path& path, const Checkpoint& checkpoint) {
    fs::path folder = path.parent_path();
    if (!folder.empty()) {
        if (auto created = platform::create_private_folders(folder); !created) {
            return std::unexpected(created.error());
        }
    }
    // Kept in the target's folder so rename replaces within one file system.
    fs::path temp =
        (folder.empty() ? fs::path(".") : folder) / ("." + path.filename().string() + "." + random_hex8() + ".tmp");
    // O_EXCL fails on a name collision instead of reusing a file, O_NOFOLLOW refuses a symlink
    // there, and mode 0600 keeps the contents to the owner.
    platform::UniqueFd fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) {
        return std::unexpected(std::string(CHECKPOINT_WRITE_ERROR) + std::string(std::strerror(errno)));
    }
    // Paths are stored byte for byte (stored_path); any other text is the engine's own and valid UTF-8.
    auto written = write_all(
        fd.get(), to_json(checkpoint).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
    if (!written || fsync(fd.get()) != 0) {
        // errno is read before unlink can change it; a failed write supplies its own message
        // instead.
        std::string reason = written ? std::string(std::strerror(errno)) : written.error();
        unlink(temp.c_str());
        return std::unexpected(std::string(CHECKPOINT_WRITE_ERROR) + reason);
    }
    fd.reset();
    if (rename(temp.c_str(), path.c_str()) != 0) {
        std::string reason = std::strerror(errno);
        unlink(temp.c_str());
        return std::unexpected(std::string(CHECKPOINT_WRITE_ERROR) + reason);
    }
    // Syncing the folder makes the rename durable; failing to open or sync it goes unreported, as
    // the new checkpoint is already in place.
    platform::UniqueFd dir(open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) {
        fsync(dir.get());
    }
    return {};
}

// Only names of the exact shape match: for checkpoint c.json, ".c.json.0a1b2c3d.tmp" is removed.
// Symlinks are skipped, and an iteration error ends the scan quietly.
void remove_stale_checkpoint_temporaries(const fs::path& path) {
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    const std::string prefix = "." + path.filename().string() + ".";
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() == prefix.size() + 8 + 4 && name.starts_with(prefix) && name.ends_with(".tmp") &&
            name.substr(prefix.size(), 8).find_first_not_of("0123456789abcdef") == std::string::npos &&
            !it->is_symlink(error)) {
            unlink(it->path().c_str());
        }
    }
}

// Opening refuses a symlink, and text over 16 MiB is rejected while reading. Parsing does not
// throw, and a non-object gives nullopt; at() throws on missing keys or wrong types, which the
// catch turns into nullopt.
std::optional<Checkpoint> read_checkpoint(const fs::path& path) {
    platform::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        return std::nullopt;
    }
    std::string text;
    char buffer[8192];
    for (;;) {
        ssize_t got = read(fd.get(), buffer, sizeof buffer);
        // A read error other than EINTR ends the loop like end of file, leaving the text read so
        // far to the parser.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        // A checkpoint is small; anything this large is not one of ours.
        if (text.size() > (16u << 20)) {
            return std::nullopt;
        }
    }
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) {
        return std::nullopt;
    }
    try {
        const int version = json.at("Version").get<int>();
        if (version != 1 && version != 2) {
            return std::nullopt;
        }
        Checkpoint checkpoint;
        checkpoint.input_path = path_at(json.at("InputPath"));
        checkpoint.input_size = json.at("InputSize").get<std::uint64_t>();
        checkpoint.input_mtime_ns = json.at("InputMtime").get<std::int64_t>();
        // Checkpoints written before the digest was recorded have none.
        if (const auto digest = json.find("InputDigest"); digest != json.end()) {
            checkpoint.input_digest = digest->get<std::string>();
        }
        checkpoint.format = json.at("Format").get<std::string>();
        checkpoint.output_directory = path_at(json.at("OutputDirectory"));
        checkpoint.options_hash = json.at("OptionsHash").get<std::string>();
        checkpoint.next_index = json.at("NextIndex").get<std::int64_t>();
        checkpoint.total_items = json.at("TotalItems").get<std::int64_t>();
        // Version 1 lists finished files in OutputFiles; version 2 keeps them in the FinishedFiles
        // record, which may be null.
        if (version == 1) {
            for (const auto& file : json.at("OutputFiles")) {
                checkpoint.output_files.push_back(path_at(file));
            }
        } else if (const auto& record = json.at("FinishedFiles"); !record.is_null()) {
            checkpoint.finished_files =
                FinishedFilesRecord{path_at(record.at("Path")), record.at("Bytes").get<std::uint64_t>()};
        }
        checkpoint.pending_file = path_at(json.at("PendingFile"));
        const auto& partial = json.at("PartialOutput");
        if (!partial.is_null()) {
            checkpoint.partial_output =
                PartialOutput{path_at(partial.at("Path")), partial.at("Bytes").get<std::uint64_t>()};
        }
        // Written only by runs that reached their end; older checkpoints have no such field.
        if (const auto publishing = json.find("Publishing"); publishing != json.end() && !publishing->is_null()) {
            Publication publication;
            publication.converted = publishing->at("Converted").get<std::int64_t>();
            for (const auto& name : publishing->at("Names")) {
                publication.names.push_back({path_at(name.at("From")), path_at(name.at("To"))});
            }
            checkpoint.publishing = std::move(publication);
        }
        // Rejects a next index outside 0 to total_items, e.g. next 5 of total 4.
        if (checkpoint.next_index < 0 || checkpoint.next_index > checkpoint.total_items) {
            return std::nullopt;
        }
        return checkpoint;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The found digest is compared only when it has one, so a checkpoint from before digests matches
// on size and time alone. next_index, finished files and publication are not compared, as they
// record progress rather than which run this is.
bool checkpoint_matches(const Checkpoint& found, const Checkpoint& expected) {
    return found.input_path == expected.input_path && found.input_size == expected.input_size &&
           found.input_mtime_ns == expected.input_mtime_ns &&
           (found.input_digest.empty() || found.input_digest == expected.input_digest) &&
           found.format == expected.format && found.output_directory == expected.output_directory &&
           found.options_hash == expected.options_hash && found.total_items == expected.total_items;
}

}  // namespace calyvex::calendar_engine::pipeline
