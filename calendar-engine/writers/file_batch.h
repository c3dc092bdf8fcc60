// Per-item files made durable and named together, in batches.

#pragma once

#include <expected>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "calendar-engine/writers/output_folder.h"

namespace calyvex::calendar_engine::writers {

// Per-item files made durable together. Each file is written under a hidden temporary name in its folder; commit
// starts the write-back of the whole batch, flushes its files with fdatasync calls run a few at a time (so the file
// system gathers them into a few journal commits, and no other program's writes are waited for), then renames the
// files without replacing anything, in the order they were added, and syncs each folder once. So a final name never
// holds a file that is not yet on the disk.
class FileBatch {
  public:
    FileBatch() = default;
    FileBatch(const FileBatch&) = delete;
    FileBatch& operator=(const FileBatch&) = delete;
    // Files added and not committed are removed.
    ~FileBatch();

    // Writes `bytes` to be named `name` in `folder`, and answers the final path it will have: the first free
    // numbered form of the name that no file of the batch has claimed. With `reuse`, a numbered name already holding
    // exactly these bytes (what an interrupted run renamed into place) is answered instead, and nothing is written.
    std::expected<std::filesystem::path, std::string> add(const OutputFolder& folder, std::string_view name,
                                                          std::string_view bytes, bool reuse);

    std::size_t size() const { return pending_.size(); }

    // Makes every added file durable under its final name; a name taken meanwhile gives the next free one. Answers
    // the final paths in the order added (reused files included).
    std::expected<std::vector<std::filesystem::path>, std::string> commit();

  private:
    struct Pending {
        OutputFolder folder;
        std::string temp;    // the temporary name in the folder; empty for a reused file
        std::string target;  // the claimed final name
        std::filesystem::path target_path() const { return folder / target; }
    };

    std::string claim_free(const OutputFolder& folder, std::string_view name) const;

    std::vector<Pending> pending_;
    std::set<std::filesystem::path> claimed_;
};

}  // namespace calyvex::calendar_engine::writers
