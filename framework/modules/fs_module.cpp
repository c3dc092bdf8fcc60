#include "framework/modules/fs_module.h"

#include <filesystem>
#include <mutex>

#include "framework/app.h"
#include "framework/modules/fs_file_info.h"
#include "framework/modules/module_support.h"

namespace calyvex::framework::modules {
namespace {

namespace fs = std::filesystem;

class FsModule : public TableModule {
  public:
    FsModule(std::shared_ptr<const PickedPaths> picked, platform::EnvLookup env)
        : picked_(std::move(picked)), env_(std::move(env)) {
        add_async("exists", [this](const CommandCall&, const Json& args) -> Result<Json> {
            Result<std::string> path = scoped(args, "exists");
            if (!path)
                return fail(path.error());
            std::error_code error;
            return Json(fs::exists(*path, error));
        });
        add_async("mkdir", [this](const CommandCall&, const Json& args) -> Result<Json> {
            Result<std::string> path = scoped(args, "mkdir");
            if (!path)
                return fail(path.error());
            Json options = args.value("options", Json::object());
            bool recursive = options.is_object() && options.value("recursive", false);
            std::error_code error;
            if (recursive) {
                fs::create_directories(*path, error);
            } else if (!fs::create_directory(*path, error) && !error) {
                error = std::make_error_code(std::errc::file_exists);
            }
            if (error)
                return fail("failed to create folder " + *path + ": " + error.message());
            return Json(nullptr);
        });
        add_async("stat", [this](const CommandCall&, const Json& args) -> Result<Json> {
            Result<std::string> path = scoped(args, "stat");
            if (!path)
                return fail(path.error());
            return file_info(*path, true);
        });
        add_async("lstat", [this](const CommandCall&, const Json& args) -> Result<Json> {
            Result<std::string> path = scoped(args, "lstat", false);
            if (!path)
                return fail(path.error());
            return file_info(*path, false);
        });
        add_async("read_dir", [this](const CommandCall&, const Json& args) -> Result<Json> {
            Result<std::string> path = scoped(args, "read_dir");
            if (!path)
                return fail(path.error());
            std::error_code error;
            Json entries = Json::array();
            for (fs::directory_iterator it(*path, error), end; !error && it != end; it.increment(error)) {
                std::error_code ignored;
                entries.push_back({{"name", it->path().filename().string()},
                                   {"isDirectory", it->is_directory(ignored)},
                                   {"isFile", it->is_regular_file(ignored)},
                                   {"isSymlink", it->is_symlink(ignored)}});
            }
            if (error)
                return fail("failed to read folder " + *path + ": " + error.message());
            return entries;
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
    // The `path` argument in scoped form with its links resolved (the last one only when `follow_last`), or the
    // refusal; without a built scope every path is refused.
    Result<std::string> scoped(const Json& args, const std::string& command, bool follow_last = true) const {
        Result<std::string> path = string_arg(args, command, "path");
        if (!path)
            return fail(path.error());
        std::shared_ptr<const FsScope> scope;
        {
            std::lock_guard lock(mutex_);
            scope = scope_;
        }
        if (!scope)
            return fail("forbidden path: " + *path);
        return scope->check(*path, follow_last);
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
