#include "calendar-engine/pipeline/sink/output_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "calendar-engine/pipeline/sink/finished_files.h"
#include "calendar-engine/writers/file_batch.h"
#include "calendar-engine/writers/output_file.h"

namespace calyvex::calendar_engine::pipeline {
namespace {

namespace fs = std::filesystem;

// A batch of per-item files: large enough that one flush serves many files, small enough that a kill loses little.
constexpr std::size_t BATCH_FILES = 500;

std::string upper_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

// A partial output named in a checkpoint is used, or removed, only when it is one of ours in this output folder.
bool is_our_partial(const fs::path& partial, const fs::path& folder, const std::string& final_name) {
    const std::string name = partial.filename().string();
    return partial.parent_path() == folder && name.starts_with("." + final_name + ".") && name.ends_with(".part");
}

// Header, items and trailer in one file under a temporary name; the checkpoint records its length.
class SingleFileSink : public OutputSink {
  public:
    explicit SingleFileSink(const SinkSettings& settings)
        : s_(settings), final_name_(settings.stem + "." + settings.writer->extension()) {}

    std::expected<std::int64_t, std::string> open(const ResumeRequest& resume,
                                                  std::vector<std::string>& notes) override {
        std::int64_t next = 0;
        fs::path keep;
        const std::optional<PartialOutput>& partial = resume.found ? resume.found->partial_output : std::nullopt;
        const bool ours = partial && is_our_partial(partial->path, s_.output_folder, final_name_);
        if (!resume.requested) {
            // A fresh run removes the partial file an older checkpoint left in this output folder.
        } else if (!resume.present) {
            notes.push_back("no checkpoint found; converted from the start");
        } else if (!resume.matches || !ours) {
            notes.emplace_back(UNMATCHED_CHECKPOINT_NOTE);
        } else if (!s_.writer->resumable_by_appending()) {
            // A document whose end refers back to everything in it cannot be continued; it is made again, and its
            // partial file goes with the other stale parts.
            notes.push_back("a partial " + upper_ascii(s_.writer->extension()) +
                            " cannot be continued; converted from the start");
        } else if (auto reopened = writers::PendingOutput::reopen(partial->path, final_name_, partial->bytes)) {
            output_.emplace(std::move(*reopened));
            next = resume.found->next_index;
            keep = partial->path;
            resumed_ = true;
            notes.push_back("resumed from item " + std::to_string(next + 1));
        } else {
            // A partial file shorter than recorded is of no use to anyone: it goes, as a fresh run's would.
            notes.emplace_back(UNMATCHED_CHECKPOINT_NOTE);
        }
        // Partial files of killed runs of this output, the one resumed aside, are of no further use.
        writers::remove_stale_parts(s_.output_folder, final_name_, keep);
        if (!output_) {
            auto created = writers::PendingOutput::create(s_.output_folder, final_name_);
            if (!created) {
                return std::unexpected(created.error());
            }
            output_.emplace(std::move(*created));
            if (auto written = output_->write(s_.writer->header(*s_.settings, s_.zone_texts())); !written) {
                return std::unexpected(written.error());
            }
        }
        return next;
    }

    bool resumed() const override { return resumed_; }

    std::expected<void, std::string> write(const writers::ItemToWrite& item,
                                           std::optional<std::string> bytes) override {
        return output_->write(bytes ? *bytes : s_.writer->item(item, *s_.settings));
    }

    // Each checkpoint flushes the output to the disk: fifty items or two seconds, whichever comes first, so that a
    // kill loses little work.
    bool checkpoint_due(int items, std::chrono::steady_clock::duration elapsed) const override {
        return items >= SINGLE_FILE_CHECKPOINT_ITEMS || elapsed >= CHECKPOINT_EVERY;
    }

    std::expected<void, std::string> make_durable(Checkpoint& checkpoint) override {
        // After finish the file is synced and closed, and the checkpoint's publication names it.
        if (!output_) {
            return {};
        }
        if (auto synced = output_->sync(); !synced) {
            return synced;
        }
        checkpoint.partial_output = PartialOutput{output_->temp_path().string(), output_->size()};
        return {};
    }

    std::expected<std::optional<StagedOutput>, std::string> stage_durable(Checkpoint& checkpoint) override {
        auto fd = output_->write_buffer_out();
        if (!fd) {
            return std::unexpected(fd.error());
        }
        checkpoint.partial_output = PartialOutput{output_->temp_path().string(), output_->size()};
        return StagedOutput{*fd, final_name_};
    }

    std::expected<std::vector<FinalName>, std::string> finish() override {
        if (auto written = output_->write(s_.writer->trailer(*s_.settings)); !written) {
            return std::unexpected(written.error());
        }
        if (auto synced = output_->sync(); !synced) {
            return std::unexpected(synced.error());
        }
        const fs::path target = writers::first_free_path(s_.output_folder, final_name_);
        auto closed = output_->close_unsynced();
        if (!closed) {
            return std::unexpected(closed.error());
        }
        output_.reset();
        return std::vector<FinalName>{{closed->string(), target.string()}};
    }

    std::expected<void, std::string> publish(const std::vector<FinalName>& names) override {
        auto published = publish_final_names(names);
        if (!published) {
            return std::unexpected(published.error());
        }
        final_path_ = published->empty() ? "" : published->front();
        return {};
    }

    void stop() override {
        if (output_) {
            output_->keep();
        }
    }

    void for_each_file(const std::function<void(const std::string&)>& visit) override {
        if (!final_path_.empty()) {
            visit(final_path_);
        }
    }
    std::size_t file_count() override { return final_path_.empty() ? 0 : 1; }
    void forget() override {}

  private:
    SinkSettings s_;
    std::string final_name_;
    std::optional<writers::PendingOutput> output_;
    std::string final_path_;
    bool resumed_ = false;
};

// One file per item in <outDir>/<stem>/, committed in batches; the finished paths go to a record beside the
// checkpoint, which itself holds only the next index and the record's length.
class PerItemSink : public OutputSink {
  public:
    explicit PerItemSink(const SinkSettings& settings) : s_(settings) {}

    std::expected<std::int64_t, std::string> open(const ResumeRequest& resume,
                                                  std::vector<std::string>& notes) override {
        // A link at the item folder's name is refused: the items go into the output folder or nowhere.
        auto output_folder = writers::OutputFolder::open(s_.output_folder);
        auto made = output_folder ? output_folder->subfolder(s_.stem) : std::unexpected(output_folder.error());
        if (!made) {
            return std::unexpected(made.error());
        }
        folder_.emplace(std::move(*made));
        // Temporary files of a killed run never reached a final name; the run that follows clears them away.
        writers::remove_stale_parts(*folder_, "", {});
        std::int64_t next = 0;
        const fs::path record = finished_files_path(s_.checkpoint_path);
        if (resume.requested && !resume.present) {
            notes.push_back("no checkpoint found; converted from the start");
        } else if (resume.requested && !resume.matches) {
            if (resume.found && fs::path(resume.found->output_directory) == s_.output_folder &&
                resume.found->format == s_.format) {
                // The killed run wrote these files of another calendar, or with other options, into this very
                // folder: they go, as a single file's partial output does, so that the folder holds one output.
                remove_files_written_by(*resume.found, record);
            }
            notes.emplace_back(UNMATCHED_CHECKPOINT_NOTE);
        } else if (resume.requested) {
            auto files = resumed_files(*resume.found, record);
            if (files && every_file_in_place(*files)) {
                files_.emplace(std::move(*files));
                next = resume.found->next_index;
                // A kill between the rename and the next checkpoint leaves the item done under its pending name.
                const std::string& pending = resume.found->pending_file;
                if (!pending.empty() && writers::exists_no_follow(pending) && next < resume.found->total_items) {
                    files_->add(pending);
                    ++next;
                }
                resumed_ = true;
                s_.settings->reuse_identical_files = true;
                notes.push_back("resumed from item " + std::to_string(next + 1));
            } else {
                // The record is gone, or a finished file is gone or was changed since: every item is made again,
                // each file that still holds its bytes is kept as it is, and each missing one is written again
                // under its own name.
                s_.settings->reuse_identical_files = true;
                notes.emplace_back(UNMATCHED_CHECKPOINT_NOTE);
            }
        }
        if (!files_) {
            files_.emplace(FinishedFiles::start(record));
        }
        return next;
    }

    bool resumed() const override { return resumed_; }

    std::expected<void, std::string> write(const writers::ItemToWrite& item,
                                           std::optional<std::string> bytes) override {
        if (!bytes) {
            if (auto companions = s_.writer->write_companions(*folder_, item, *s_.settings); !companions) {
                return companions;
            }
            bytes = s_.writer->item(item, *s_.settings);
        }
        const std::string name = item.file_stem + "." + s_.writer->extension();
        auto added = batch_.add(*folder_, name, *bytes, s_.settings->reuse_identical_files);
        if (!added) {
            return std::unexpected(added.error());
        }
        return {};
    }

    bool checkpoint_due(int items, std::chrono::steady_clock::duration elapsed) const override {
        return batch_.size() >= BATCH_FILES || (items > 0 && elapsed >= CHECKPOINT_EVERY);
    }

    std::expected<void, std::string> make_durable(Checkpoint& checkpoint) override {
        auto committed = batch_.commit();
        if (!committed) {
            return std::unexpected(committed.error());
        }
        for (const auto& path : *committed) {
            struct stat info {};
            files_->add(path.string(),
                        lstat(path.c_str(), &info) == 0 ? std::optional(FileIdentity::of(info)) : std::nullopt);
        }
        if (auto flushed = files_->flush(); !flushed) {
            // The record could not be written; the paths are kept in memory, and a resume would find the files
            // again by their bytes.
            checkpoint.finished_files.reset();
            return {};
        }
        checkpoint.finished_files = FinishedFilesRecord{files_->path().string(), files_->bytes()};
        return {};
    }

    // The item files have their names already (make_durable); only a closing file, such as an index, is left.
    std::expected<std::vector<FinalName>, std::string> finish() override {
        std::vector<FinalName> names;
        if (!s_.writer->needs().page_list) {
            return names;
        }
        std::vector<fs::path> pages;
        files_->for_each([&](const std::string& path) { pages.emplace_back(path); });
        if (auto [name, bytes] = s_.writer->closing_file(pages, *s_.settings); !name.empty()) {
            if (s_.settings->reuse_identical_files && writers::holds_exactly(*folder_, name, bytes)) {
                // Named by the interrupted run already.
                closing_file_ = (*folder_ / name).string();
                return names;
            }
            auto output = writers::PendingOutput::create(*folder_, name);
            if (!output) {
                return std::unexpected(output.error());
            }
            if (auto written = output->write(bytes); !written) {
                return std::unexpected(written.error());
            }
            if (auto synced = output->sync(); !synced) {
                return std::unexpected(synced.error());
            }
            const fs::path target = *folder_ / folder_->first_free_name(name);
            auto closed = output->close_unsynced();
            if (!closed) {
                return std::unexpected(closed.error());
            }
            names.push_back({closed->string(), target.string()});
        }
        return names;
    }

    std::expected<void, std::string> publish(const std::vector<FinalName>& names) override {
        auto published = publish_final_names(names);
        if (!published) {
            return std::unexpected(published.error());
        }
        if (!published->empty()) {
            closing_file_ = published->front();
        }
        return {};
    }

    bool adopt(const Checkpoint& found) override {
        if (auto files = resumed_files(found, finished_files_path(s_.checkpoint_path));
            files && every_file_in_place(*files)) {
            files_.emplace(std::move(*files));
            return true;
        }
        return false;
    }

    void stop() override {}

    // A run whose folder could not be made answers before the record exists: it has no file.
    void for_each_file(const std::function<void(const std::string&)>& visit) override {
        if (files_) {
            files_->for_each(visit);
        }
        if (!closing_file_.empty()) {
            visit(closing_file_);
        }
    }
    std::size_t file_count() override {
        return static_cast<std::size_t>(files_ ? files_->count() : 0) + (closing_file_.empty() ? 0 : 1);
    }
    void forget() override {
        if (files_) {
            files_->remove();
        }
    }

  private:
    // Whether every file of the record is still there as it was named. A file that was changed since is removed,
    // so that its item is written again under its own name.
    static bool every_file_in_place(FinishedFiles& files) {
        bool in_place = true;
        files.for_each_entry([&](const std::string& path, const std::optional<FileIdentity>& identity) {
            struct stat info {};
            if (lstat(path.c_str(), &info) != 0) {
                in_place = false;
            } else if (identity && FileIdentity::of(info) != *identity) {
                in_place = false;
                if (S_ISREG(info.st_mode)) {
                    unlink(path.c_str());
                }
            }
        });
        return in_place;
    }

    // Removes the finished files that a killed run of this output recorded, those named after its last checkpoint
    // included, when they lie in this folder and are still as that run left them.
    void remove_files_written_by(const Checkpoint& found, const fs::path& record) const {
        const auto remove = [&](const std::string& path, const std::optional<FileIdentity>& identity) {
            const fs::path file(path);
            const std::string name = file.filename().string();
            struct stat info {};
            if (file.parent_path() == folder_->path() &&
                fstatat(folder_->fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
                (!identity || FileIdentity::of(info) == *identity)) {
                unlinkat(folder_->fd(), name.c_str(), 0);
            }
        };
        if (found.finished_files && fs::path(found.finished_files->path) == record) {
            FinishedFiles::each_recorded(record, remove);
        }
        for (const auto& path : found.output_files) {
            remove(path, std::nullopt);
        }
        if (!found.pending_file.empty()) {
            remove(found.pending_file, std::nullopt);
        }
    }

    // The finished files of the checkpoint: its record cut to the recorded length, or, in a checkpoint of the older
    // form, its list of paths, moved into a new record.
    static std::optional<FinishedFiles> resumed_files(const Checkpoint& found, const fs::path& record) {
        if (found.finished_files) {
            if (fs::path(found.finished_files->path) != record) {
                return std::nullopt;
            }
            return FinishedFiles::resume(record, found.finished_files->bytes);
        }
        FinishedFiles files = FinishedFiles::start(record);
        for (const auto& path : found.output_files) {
            files.add(path);
        }
        return files;
    }

    SinkSettings s_;
    std::optional<writers::OutputFolder> folder_;  // <output folder>/<stem>, once open
    writers::FileBatch batch_;
    std::optional<FinishedFiles> files_;
    std::string closing_file_;
    bool resumed_ = false;
};

// The same file under both names: a link made by a rename without RENAME_NOREPLACE, whose unlink a kill stopped.
bool same_file(const fs::path& a, const fs::path& b) {
    struct stat first {};
    struct stat second {};
    return lstat(a.c_str(), &first) == 0 && lstat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

}  // namespace

std::expected<std::vector<std::string>, std::string> publish_final_names(const std::vector<FinalName>& names) {
    std::vector<std::string> published;
    for (const auto& name : names) {
        const fs::path from = name.from;
        fs::path target = name.to;
        if (!writers::exists_no_follow(from) || same_file(from, target)) {
            if (!writers::exists_no_follow(target)) {
                return std::unexpected("Cannot name " + target.filename().string() + ": the finished file is gone");
            }
            unlink(from.c_str());
            published.push_back(target.string());
            continue;
        }
        for (int attempt = 0; writers::rename_no_replace(from, target) != 0; ++attempt) {
            if (errno != EEXIST || attempt >= 1000) {
                return std::unexpected("Cannot name " + target.filename().string() + ": " + std::strerror(errno));
            }
            // Something else took the name meanwhile: nothing is replaced, the file takes the next free one.
            target = writers::first_free_path(target.parent_path(), fs::path(name.to).filename().string());
        }
        published.push_back(target.string());
    }
    return published;
}

std::unique_ptr<OutputSink> make_single_file_sink(const SinkSettings& settings) {
    return std::make_unique<SingleFileSink>(settings);
}

std::unique_ptr<OutputSink> make_per_item_sink(const SinkSettings& settings) {
    return std::make_unique<PerItemSink>(settings);
}

}  // namespace calyvex::calendar_engine::pipeline
