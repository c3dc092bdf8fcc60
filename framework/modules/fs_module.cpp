/*
 * Serves the page's fs commands. Every handler reads `path`, has the current FsScope locate it
 * beneath an admitted folder, and then works only through descriptors opened from that location.
 * on_build replaces the scope under a mutex, using the access table, the user's folders and the
 * PickedPaths shared with the dialog module. Each handler copies the shared pointer under the lock
 * and uses the copy after releasing it, so a rebuild does not pull a scope from under a running
 * call. All five commands are asynchronous rows.
 */
#include "framework/modules/fs_module.h"

#include <fcntl.h>

#include <cstring>
#include <mutex>

#include "framework/app.h"
#include "framework/modules/fs_descriptors.h"
#include "framework/modules/fs_file_info.h"
#include "framework/modules/module_support.h"

namespace calyvex::framework::modules {
namespace {

class FsModule : public TableModule {
  public:
    FsModule(std::shared_ptr<const PickedPaths> picked, platform::EnvLookup env)
        : picked_(std::move(picked)), env_(std::move(env)) {
        add_async("exists", [this](const CommandCall&, const Json& args) -> Result<Json> {
            Result<FsScope::Located> at = scoped(args, "exists");
            if (!at)
                return fail(at.error());
            // Any open failure, whether the path is missing or access is denied, answers false. A
            // refused path is still an error, not false.
            return Json(open_located(*at, O_PATH).has_value());
        });
        add_async("mkdir", [this](const CommandCall&, const Json& args) -> Result<Json> {
            Result<FsScope::Located> at = scoped(args, "mkdir");
            if (!at)
                return fail(at.error());
            Json options = args.value("options", Json::object());
            // A non-object options value, or an options object without recursive, means a
            // non-recursive mkdir.
            bool recursive = options.is_object() && options.value("recursive", false);
            if (Result<> made = make_folder(*at, recursive); !made)
                return fail(made.error());
            return Json(nullptr);
        });
        add_async("stat", [this](const CommandCall&, const Json& args) -> Result<Json> {
            return described(scoped(args, "stat"), O_PATH);
        });
        add_async("lstat", [this](const CommandCall&, const Json& args) -> Result<Json> {
            // The last link is neither resolved while locating nor followed on open, so a link
            // describes itself.
            return described(scoped(args, "lstat", false), O_PATH | O_NOFOLLOW);
        });
        add_async("read_dir", [this](const CommandCall&, const Json& args) -> Result<Json> {
            Result<FsScope::Located> at = scoped(args, "read_dir");
            if (!at)
                return fail(at.error());
            return list_folder(*at);
        });
    }

    std::string name() const override { return "fs"; }

    Result<> on_build(AppHandle& app) override {
        config::AccessScope table = global_scope(app, "fs");
        std::lock_guard lock(mutex_);
        scope_ = std::make_shared<FsScope>(table, resolve_user_folders(env_), picked_);
        return {};
    }

  private:
    // The `path` argument in scoped form with its links resolved (the last one only when `follow_last`), split at
    // its admitted folder, or the refusal; without a built scope every path is refused.
    Result<FsScope::Located> scoped(const Json& args, const std::string& command, bool follow_last = true) const {
        Result<std::string> path = string_arg(args, command, "path");
        if (!path)
            return fail(path.error());
        std::shared_ptr<const FsScope> scope;
        {
            std::lock_guard lock(mutex_);
            // Copied under the lock; the copy keeps this scope alive for the rest of the call even
            // if on_build swaps in a new one.
            scope = scope_;
        }
        if (!scope)
            return fail("forbidden path: " + *path);
        return scope->locate(*path, follow_last);
    }

    static Result<Json> described(const Result<FsScope::Located>& at, int flags) {
        if (!at)
            return fail(at.error());
        auto fd = open_located(*at, flags);
        if (!fd)
            return fail("failed to get information of " + at->path + ": " + std::strerror(fd.error()));
        return file_info(fd->get(), at->path);
    }

    std::shared_ptr<const PickedPaths> picked_;
    platform::EnvLookup env_;
    mutable std::mutex mutex_;
    std::shared_ptr<const FsScope> scope_;
};

}  // namespace

std::shared_ptr<Module> make_fs_module(std::shared_ptr<const PickedPaths> picked, platform::EnvLookup env) {
    return std::make_shared<FsModule>(std::move(picked), std::move(env));
}

}  // namespace calyvex::framework::modules
