// The parts of a split personal-folders output: their size limit and their names.

#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace calyvex::calendar_engine::writers {

// The most bytes one part of a split PST output may take: the size in MB of 1 048 576 bytes when a split is asked for
// with a size above zero, else nothing (one file, however large).
std::optional<std::uint64_t> pst_part_limit(bool split_requested, std::optional<std::int64_t> max_size_mb);

// The file name of a part: "<base>.pst" for the first, "<base>_<n>.pst" for the n-th after it.
std::string pst_part_name(const std::string& base, int part);

// Where one part of a split output ends. A part takes items while its projected size stays within the limit; the
// item that would carry it past the limit starts the next part instead, except as the part's first item: every part
// holds at least one item, even one that is larger than the limit on its own.
class PartBoundary {
  public:
    explicit PartBoundary(std::optional<std::uint64_t> limit) : limit_(limit) {}

    // Whether the next item starts a new part: the current part holds `items` items and would take `projected_bytes`
    // once complete with the next item in it.
    bool starts_new_part(std::size_t items, std::uint64_t projected_bytes) const {
        return limit_ && items > 0 && projected_bytes > *limit_;
    }

  private:
    std::optional<std::uint64_t> limit_;
};

}  // namespace calyvex::calendar_engine::writers
