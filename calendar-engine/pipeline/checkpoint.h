// The checkpoint of a run: its fields, its file, and whether one found matches the run
// about to start.

#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calendar-engine/pipeline/run_options.h"
#include "calendar-engine/writers/format_writer.h"

namespace calyvex::calendar_engine::pipeline {

// The temporary file of a single-file output and its length after the last finished item.
struct PartialOutput {
    std::string path;
    std::uint64_t bytes = 0;
};

// The append-only record of a per-item run's finished files (sink/finished_files.h) and its length at the checkpoint.
struct FinishedFilesRecord {
    std::string path;
    std::uint64_t bytes = 0;
};

// One finished output on its way to its final name: the run's end renames each `from` to `to`.
struct FinalName {
    std::string from;
    std::string to;
};

// The run's end, recorded before its first rename: every item is done, and these renames are all that is left. A
// resume that finds it makes the renames that did not happen and converts nothing again.
struct Publication {
    std::int64_t converted = 0;
    std::vector<FinalName> names;
};

// What a convert run leaves behind so that a later run can continue where it stopped.
struct Checkpoint {
    std::string input_path;
    std::uint64_t input_size = 0;
    std::int64_t input_mtime_ns = 0;
    // 16 hex digits of the scan's digest of the input's bytes; "" in a checkpoint from before it was recorded.
    std::string input_digest;
    std::string format;
    std::string output_directory;
    std::string options_hash;
    std::int64_t next_index = 0;
    std::int64_t total_items = 0;
    // The finished files: in the record (this form), or listed here (the older form, still read).
    std::optional<FinishedFilesRecord> finished_files;
    std::vector<std::string> output_files;
    std::string pending_file;
    std::optional<PartialOutput> partial_output;
    std::optional<Publication> publishing;
};

// The size and modification time of the input, which tell whether a checkpoint was made of this very file.
struct InputIdentity {
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;
};
std::expected<InputIdentity, std::string> input_identity(const std::string& path);

// 16 hex digits of FNV-1a-64 over "itemId=<v>" and "<flag>=<decoded value>" lines, one per flag that changes the
// format's bytes (writers::changes_bytes), sorted by flag. Stored checkpoints hold it: its bytes never change.
std::string options_hash(const std::string& item_id, const ConvertOptions& options, const writers::FormatEntry& format);

// How a failed checkpoint write begins; the reason follows.
inline constexpr std::string_view CHECKPOINT_WRITE_ERROR = "Cannot write checkpoint: ";

// Writes the checkpoint atomically: a temporary file in the same folder (mode 0600), synced, renamed over the old
// one, then the folder synced. The folders are created with mode 0700.
std::expected<void, std::string> write_checkpoint(const std::filesystem::path& path, const Checkpoint& checkpoint);

// Removes the temporary files ".<name>.<8 hex>.tmp" that killed runs left beside the checkpoint.
void remove_stale_checkpoint_temporaries(const std::filesystem::path& path);

// The checkpoint at the path (either form), or nullopt when there is none or it cannot be read as one.
std::optional<Checkpoint> read_checkpoint(const std::filesystem::path& path);

// True when the checkpoint was made for this input (the same bytes, when the checkpoint knows their digest), format,
// output folder and options.
bool checkpoint_matches(const Checkpoint& found, const Checkpoint& expected);

}  // namespace calyvex::calendar_engine::pipeline
