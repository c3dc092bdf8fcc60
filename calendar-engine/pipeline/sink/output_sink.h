// Where a convert run's items go: one file for the run or one file per item, made durable at
// each checkpoint and published under their final names at the end.

#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calendar-engine/pipeline/checkpoint.h"
#include "calendar-engine/writers/format_writer.h"

namespace calyvex::calendar_engine::pipeline {

// Every sink checkpoints at least this often; one that writes a single growing file also after this many items.
inline constexpr auto CHECKPOINT_EVERY = std::chrono::seconds(2);
inline constexpr int SINGLE_FILE_CHECKPOINT_ITEMS = 50;
// The note of a run whose checkpoint was made for another input, format, folder or options.
inline constexpr std::string_view UNMATCHED_CHECKPOINT_NOTE = "checkpoint did not match; converted from the start";

// What a sink learns about the checkpoint when a run starts.
struct ResumeRequest {
    bool requested = false;           // --resume true
    bool present = false;             // something exists at the checkpoint path
    std::optional<Checkpoint> found;  // the checkpoint, when it could be read
    bool matches = false;             // made for this very input, format, output folder and options
};

// An output whose bytes up to a checkpoint's recorded length are written but not yet on the disk.
struct StagedOutput {
    int fd = -1;
    std::string name;
};

// Where the items of a convert run go: one file for the whole run, or one file per item. The run's single item loop
// hands each item to the sink and asks it to make its output durable before each checkpoint.
class OutputSink {
  public:
    virtual ~OutputSink() = default;

    // Removes what a killed run left behind and decides where this run starts: 0, or the first item a usable
    // checkpoint does not count as done. Adds the notes for the answer's Message.
    virtual std::expected<std::int64_t, std::string> open(const ResumeRequest& resume,
                                                          std::vector<std::string>& notes) = 0;
    // Whether a resumed run goes on from a checkpoint.
    virtual bool resumed() const = 0;
    // Writes one item: `bytes` when a worker already built them, else what the writer makes of it now (after its
    // companions). A failure ends the run.
    virtual std::expected<void, std::string> write(const writers::ItemToWrite& item,
                                                   std::optional<std::string> bytes) = 0;
    // Whether a checkpoint is due after `items` items and `elapsed` time since the last one.
    virtual bool checkpoint_due(int items, std::chrono::steady_clock::duration elapsed) const = 0;
    // Makes everything written so far durable and records where it stands in the checkpoint.
    virtual std::expected<void, std::string> make_durable(Checkpoint& checkpoint) = 0;
    // For a checkpoint made durable on another thread (CheckpointWriter): writes out what is buffered, records where
    // the output stands in the checkpoint, and answers the output to flush to the disk before the checkpoint is
    // written. Nullopt for a sink that makes itself durable only on the run's thread, through make_durable.
    virtual std::expected<std::optional<StagedOutput>, std::string> stage_durable(Checkpoint& checkpoint) {
        (void)checkpoint;
        return std::nullopt;
    }
    // Completes the output after the last item, every file synced under its temporary name, and answers the final
    // names it is to get. The run records them in a checkpoint before publish() makes the renames.
    virtual std::expected<std::vector<FinalName>, std::string> finish() = 0;
    // Gives the finished files their final names (publish_final_names) and keeps the paths for the answer.
    virtual std::expected<void, std::string> publish(const std::vector<FinalName>& names) = 0;
    // For a resume of a run that reached its end: takes over what the checkpoint says the run had finished before
    // its final names (the record of per-item files). False when that is gone.
    virtual bool adopt(const Checkpoint& found) {
        (void)found;
        return true;
    }
    // The run stops before its end: what is written stays, resumable.
    virtual void stop() = 0;
    // The final paths, in order, for the answer.
    virtual void for_each_file(const std::function<void(const std::string& path)>& visit) = 0;
    virtual std::size_t file_count() = 0;
    // The run is complete: anything kept for a resume goes with the checkpoint.
    virtual void forget() = 0;
};

// Everything a sink needs to know about the run.
struct SinkSettings {
    writers::FormatWriter* writer = nullptr;
    writers::WriteSettings* settings = nullptr;
    std::string format;  // upper-case
    std::filesystem::path output_folder;
    std::string stem;
    std::filesystem::path checkpoint_path;
    // The single file's header: the VTIMEZONE texts the selected items use, made only when a fresh file needs them.
    std::function<std::vector<std::string>()> zone_texts;
    // Holds the run while its pause file exists, as the item loop does between items, for a sink whose one write
    // can take long (an item with a large attachment, the completion of a large file): the sink calls it during such
    // a write, at most every PAUSE_POLL. The hold saves the checkpoint through make_durable, so it is never called
    // from inside make_durable or stage_durable. Empty when nothing may pause the run.
    std::function<void()> look_for_pause;
};

// Renames each finished file to its final name, replacing nothing; a name taken meanwhile gives the next free one.
// A rename that an interrupted run already made (the temporary file gone, or linked to the final name) counts as
// done. Answers the final paths in order.
std::expected<std::vector<std::string>, std::string> publish_final_names(const std::vector<FinalName>& names);

std::unique_ptr<OutputSink> make_single_file_sink(const SinkSettings& settings);
std::unique_ptr<OutputSink> make_per_item_sink(const SinkSettings& settings);

}  // namespace calyvex::calendar_engine::pipeline
