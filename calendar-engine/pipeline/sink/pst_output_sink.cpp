#include "calendar-engine/pipeline/sink/pst_output_sink.h"

#include <unistd.h>

#include <chrono>
#include <functional>

#include "calendar-engine/pipeline/run_progress.h"
#include "calendar-engine/writers/output_file.h"
#include "calendar-engine/writers/pst/pst_sink.h"
#include "calendar-engine/writers/pst_parts.h"
#include "calendar-engine/writers/pst_writer.h"

namespace calyvex::calendar_engine::pipeline {
namespace {

namespace fs = std::filesystem;

// The run's look for a pause during one long write of a file: an item with a large attachment, or the folders,
// B-trees, maps and header of a large file at its end. Its blocks and pages come by the thousand and a look costs an
// lstat, so it looks only once the poll interval has passed since its last look: a clock read per block.
class PauseLooks {
  public:
    explicit PauseLooks(std::function<void()> look) : look_(std::move(look)) {}

    void between_writes() {
        if (!look_ || std::chrono::steady_clock::now() - last_look_ < PAUSE_POLL) {
            return;
        }
        look_();
        // A hold may have lasted long; the interval counts from its end.
        last_look_ = std::chrono::steady_clock::now();
    }

  private:
    std::function<void()> look_;
    std::chrono::steady_clock::time_point last_look_{};
};

// The file's bytes go to its temporary file: blocks, which come in file order, through a buffer; the pages filled in
// at the end in place. The run may be held before any of them, while the file stands as far as it is written.
class PartFileSink final : public writers::pst::PstSink {
  public:
    PartFileSink(writers::PendingOutput& output, PauseLooks& pause_looks)
        : output_(output), pause_looks_(pause_looks) {}

    std::expected<void, std::string> write_at(std::uint64_t offset, std::string_view bytes) override {
        pause_looks_.between_writes();
        const std::uint64_t end = output_.size();
        if (offset < end) {
            return output_.write_at(offset, bytes);
        }
        if (offset > end) {
            // The places the maps will take, until finish() fills them in.
            if (auto gap = output_.write(std::string(offset - end, '\0')); !gap) {
                return gap;
            }
        }
        return output_.write(bytes);
    }

  private:
    writers::PendingOutput& output_;
    PauseLooks& pause_looks_;
};

// One part being written.
struct OpenPart {
    OpenPart(writers::PendingOutput out, PauseLooks& pause_looks) : output(std::move(out)), sink(output, pause_looks) {}
    writers::PendingOutput output;
    PartFileSink sink;
    std::optional<writers::PstFile> file;
};

class PstOutputSink : public OutputSink {
  public:
    PstOutputSink(const SinkSettings& settings, std::optional<std::uint64_t> part_limit)
        : s_(settings), boundary_(part_limit), split_(part_limit.has_value()), pause_looks_(settings.look_for_pause) {}

    ~PstOutputSink() override {
        // A run that ends without finishing or stopping (no item could be written) leaves no part behind.
        if (!finished_ && !stopped_) {
            for (const auto& path : closed_) {
                unlink(path.c_str());
            }
        }
    }

    std::expected<std::int64_t, std::string> open(const ResumeRequest& resume,
                                                  std::vector<std::string>& notes) override {
        if (!resume.requested) {
            // A fresh run: what an older run left goes below.
        } else if (!resume.present) {
            notes.push_back("no checkpoint found; converted from the start");
        } else if (!resume.matches) {
            notes.emplace_back(UNMATCHED_CHECKPOINT_NOTE);
        } else {
            notes.push_back("a partial PST cannot be continued; converted from the start");
        }
        // Parts that killed runs of this input left under temporary names are of no use: a resume starts afresh.
        writers::remove_stale_parts(s_.output_folder, s_.stem + std::string(writers::PST_FILE_SUFFIX), {});
        // The base of every part's name is chosen now, from the first part's name.
        const fs::path first =
            writers::first_free_path(s_.output_folder, s_.stem + std::string(writers::PST_FILE_SUFFIX));
        const std::string first_name = first.filename().string();
        base_ = first_name.substr(0, first_name.size() - writers::PST_FILE_SUFFIX.size());
        if (auto started = start_part(); !started) {
            return std::unexpected(started.error());
        }
        return 0;
    }

    bool resumed() const override { return false; }

    std::expected<void, std::string> write(const writers::ItemToWrite& item,
                                           std::optional<std::string> /*bytes*/) override {
        writers::PstFile::Message message = part_->file->message_of(item, *s_.settings);
        if (split_ &&
            boundary_.starts_new_part(part_->file->message_count(), part_->file->projected_size_with(message))) {
            if (auto closed = close_part(); !closed) {
                return closed;
            }
            if (auto started = start_part(); !started) {
                return started;
            }
            // The names of the new file are its own.
            message = part_->file->message_of(item, *s_.settings);
        }
        return part_->file->add(std::move(message));
    }

    bool checkpoint_due(int items, std::chrono::steady_clock::duration elapsed) const override {
        return items >= SINGLE_FILE_CHECKPOINT_ITEMS || elapsed >= CHECKPOINT_EVERY;
    }

    // A resume starts again from the first item, so nothing needs to reach the disk before the checkpoint: it only
    // records which temporary file the run is writing. It writes nothing, so a run held between two blocks of a part
    // (PauseLooks) may save its checkpoint through it.
    std::expected<void, std::string> make_durable(Checkpoint& checkpoint) override {
        if (part_) {
            checkpoint.partial_output = PartialOutput{part_->output.temp_path().string(), part_->output.size()};
        }
        return {};
    }

    // Every part keeps its temporary name until the run's end; then they are named in order.
    std::expected<std::vector<FinalName>, std::string> finish() override {
        if (auto closed = close_part(); !closed) {
            return std::unexpected(closed.error());
        }
        finished_ = true;
        std::vector<FinalName> names;
        for (std::size_t i = 0; i < closed_.size(); ++i) {
            const std::string name = writers::pst_part_name(base_, static_cast<int>(i + 1));
            names.push_back({closed_[i].string(), writers::first_free_path(s_.output_folder, name).string()});
        }
        return names;
    }

    std::expected<void, std::string> publish(const std::vector<FinalName>& names) override {
        auto published = publish_final_names(names);
        if (!published) {
            return std::unexpected(published.error());
        }
        final_paths_ = std::move(*published);
        return {};
    }

    void stop() override {
        stopped_ = true;
        if (part_) {
            part_->output.keep();
            part_.reset();
        }
    }

    void for_each_file(const std::function<void(const std::string&)>& visit) override {
        for (const auto& path : final_paths_) {
            visit(path);
        }
    }
    std::size_t file_count() override { return final_paths_.size(); }
    void forget() override {}

  private:
    std::expected<void, std::string> start_part() {
        const int number = static_cast<int>(closed_.size()) + 1;
        // Every part's temporary file carries the output's own name, so that one pattern finds what a killed run
        // left; each gets its final name when the run completes.
        auto created =
            writers::PendingOutput::create(s_.output_folder, s_.stem + std::string(writers::PST_FILE_SUFFIX));
        if (!created) {
            return std::unexpected(created.error());
        }
        part_ = std::make_unique<OpenPart>(std::move(*created), pause_looks_);
        part_->file.emplace(part_->sink, *s_.settings, number);
        return {};
    }

    // Completes the part's file and puts it aside, synced, under its temporary name.
    std::expected<void, std::string> close_part() {
        if (auto finished = part_->file->finish(); !finished) {
            return finished;
        }
        if (auto synced = part_->output.sync(); !synced) {
            return synced;
        }
        auto closed = part_->output.close_unsynced();
        if (!closed) {
            return std::unexpected(closed.error());
        }
        closed_.push_back(*closed);
        part_.reset();
        return {};
    }

    SinkSettings s_;
    writers::PartBoundary boundary_;
    bool split_;
    PauseLooks pause_looks_;
    std::string base_;
    std::unique_ptr<OpenPart> part_;
    std::vector<fs::path> closed_;  // finished parts, in order, under their temporary names
    std::vector<std::string> final_paths_;
    bool finished_ = false;
    bool stopped_ = false;
};

}  // namespace

std::unique_ptr<OutputSink> make_pst_sink(const SinkSettings& settings, std::optional<std::uint64_t> part_limit) {
    return std::make_unique<PstOutputSink>(settings, part_limit);
}

}  // namespace calyvex::calendar_engine::pipeline
