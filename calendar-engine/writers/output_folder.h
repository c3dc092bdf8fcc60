// A folder of a run's output, held open by its descriptor, so that no link leads a write out of
// it.

#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace calyvex::calendar_engine::writers {

// A folder of a run's output, held open by its descriptor. Its files are made, named, found and removed relative to
// that descriptor, and its subfolders are opened without following a link, so a link planted at a folder's name under
// the output folder, before the run or during it, never leads a write or a removal out of the output folder. Copies
// share the descriptor and the numbers handed out.
class OutputFolder {
  public:
    // The output folder the caller named, made with its missing parents (mode 0755). Links on its own path are the
    // caller's choice and are followed.
    static std::expected<OutputFolder, std::string> open(const std::filesystem::path& path);

    // The folder `name` in this one, made when missing. Anything else at the name fails, a link above all, which is
    // never followed.
    std::expected<OutputFolder, std::string> subfolder(std::string_view name) const;
    // The folder `name` in this one as it stands: nothing when it is missing, a link or not a folder.
    std::optional<OutputFolder> existing_subfolder(std::string_view name) const;

    int fd() const { return state_->fd.get(); }
    // The folder's path, for the texts and answers that name its files; nothing is opened through it.
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    // Whether anything, a link included, stands at the name.
    bool holds(std::string_view name) const;
    // The first of name, "<name> (2)<ext>", "<name> (3)<ext>" … at which nothing stands, searched from just after the
    // number this folder last handed out for the name: N files of one name cost N look-ups, not N²/2. `taken` may
    // refuse a free number too (one claimed by files not yet named).
    std::string first_free_name(std::string_view name,
                                const std::function<bool(const std::string&)>& taken = nullptr) const;
    // The numbered forms of the name from just after the last one handed out, in order, until `visit` answers true;
    // the one it stopped at counts as handed out (from the second on: a name used once costs no memory). For a
    // caller that looks at what stands at each name.
    void for_each_numbered_name(std::string_view name, const std::function<bool(const std::string&)>& visit) const;

  private:
    struct State {
        platform::UniqueFd fd;
        std::mutex mutex;
        std::map<std::string, int, std::less<>> last_number;
    };
    OutputFolder(std::shared_ptr<State> state, std::filesystem::path path)
        : state_(std::move(state)), path_(std::move(path)) {}
    static OutputFolder adopt(int fd, std::filesystem::path path);

    std::shared_ptr<State> state_;
    std::filesystem::path path_;
};

}  // namespace calyvex::calendar_engine::writers
