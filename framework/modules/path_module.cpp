/*
 * Registers the "path" command table. One command resolves a base-directory code to a folder, and
 * the rest are string-only path helpers built on std::filesystem. resolve_directory reads folders_
 * and identifier_, which on_build fills from the environment and the application config. Those
 * fields are empty until the module has been built. The helpers keep no state: input is passed
 * through trimmed before taking a component, and joined or normalised output goes through tidy so
 * it prints without trailing separators.
 */
#include "framework/modules/path_module.h"

#include <filesystem>

#include "framework/app.h"
#include "framework/modules/module_support.h"
#include "framework/modules/path_directories.h"

namespace calyvex::framework::modules {
namespace {

namespace fs = std::filesystem;

// A lexically normal path without a trailing separator ("." for an empty one), the way pages expect to print it.
std::string tidy(const fs::path& path) {
    // lexically_normal keeps a trailing separator ("/a/c/" stays "/a/c/"), so the loop strips it.
    // The size check leaves a lone "/" intact, and an empty path normalises to "", which becomes
    // ".".
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text.empty() ? "." : text;
}

Result<std::vector<std::string>> paths_arg(const Json& args, const std::string& command) {
    // A missing key and a non-array fail with the same message, and a single non-string element
    // rejects the whole list.
    auto paths = args.find("paths");
    if (paths == args.end() || !paths->is_array())
        return fail(invalid_arg(command, "paths", "expected a list of paths"));
    std::vector<std::string> out;
    for (const Json& p : *paths) {
        if (!p.is_string())
            return fail(invalid_arg(command, "paths", "expected a list of paths"));
        out.push_back(p.get<std::string>());
    }
    return out;
}

// The path without trailing separators, so that "a/b/" has the last component "b".
fs::path trimmed(std::string text) {
    // Without this, fs::path("/a/b.ics/").filename() would be empty. Trimmed, it is "/a/b.ics"
    // with filename "b.ics".
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return fs::path(text);
}

class PathModule : public TableModule {
  public:
    explicit PathModule(platform::EnvLookup env) : env_(std::move(env)) {
        add_sync("resolve_directory", [this](const CommandCall&, const Json& args) -> Result<Json> {
            auto code = args.find("directory");
            if (code == args.end() || !code->is_number_integer())
                return fail(invalid_arg("resolve_directory", "directory", "expected a directory code"));
            // A failure keeps its text unchanged, for example "unknown path" or "unknown directory
            // code 99".
            Result<std::string> folder = resolve_base_directory(code->get<long long>(), folders_, identifier_, env_);
            if (!folder)
                return fail(folder.error());
            std::optional<std::string> below = optional_string_arg(args, "path");
            // With no sub-path the folder is returned as resolved, without passing through tidy.
            if (!below || below->empty())
                return Json(*folder);
            // tidy collapses dot segments, so folder "/home/u/Desktop" with path "x/../y" answers
            // "/home/u/Desktop/y".
            return Json(tidy(fs::path(*folder) / *below));
        });
        add_sync("basename", [](const CommandCall&, const Json& args) -> Result<Json> {
            Result<std::string> path = string_arg(args, "basename", "path");
            if (!path)
                return fail(path.error());
            std::string name = trimmed(*path).filename().string();
            // The root has no base name, so "/" fails here.
            if (name.empty() || name == "/")
                return fail("could not get the base name of " + *path);
            // The extension is cut only when it is a suffix and not the whole name. "b" with
            // ".ics" stays "b", "b.ics" becomes "b", and ".ics" stays ".ics".
            if (auto ext = optional_string_arg(args, "ext"); ext && name.ends_with(*ext) && name != *ext)
                name.erase(name.size() - ext->size());
            return Json(name);
        });
        add_sync("dirname", [](const CommandCall&, const Json& args) -> Result<Json> {
            Result<std::string> path = string_arg(args, "dirname", "path");
            if (!path)
                return fail(path.error());
            // A bare name such as "b.ics" has an empty parent and fails, while "/a" gives "/".
            fs::path parent = trimmed(*path).parent_path();
            if (parent.empty())
                return fail("could not get the parent folder of " + *path);
            return Json(parent.string());
        });
        add_sync("extname", [](const CommandCall&, const Json& args) -> Result<Json> {
            Result<std::string> path = string_arg(args, "extname", "path");
            if (!path)
                return fail(path.error());
            // extension() keeps the dot and only the last one counts, so "b.tar.ICS" answers "ICS"
            // with its case kept. A size under 2 covers both no extension and a lone trailing dot.
            std::string ext = trimmed(*path).extension().string();
            if (ext.size() < 2)
                return fail("the path has no extension: " + *path);
            return Json(ext.substr(1));
        });
        add_sync("is_absolute", [](const CommandCall&, const Json& args) -> Result<Json> {
            Result<std::string> path = string_arg(args, "is_absolute", "path");
            if (!path)
                return fail(path.error());
            // The check is purely lexical; the path need not exist.
            return Json(fs::path(*path).is_absolute());
        });
        add_sync("normalize", [](const CommandCall&, const Json& args) -> Result<Json> {
            Result<std::string> path = string_arg(args, "normalize", "path");
            if (!path)
                return fail(path.error());
            return Json(tidy(*path));
        });
        add_sync("join", [](const CommandCall&, const Json& args) -> Result<Json> {
            Result<std::vector<std::string>> paths = paths_arg(args, "join");
            if (!paths)
                return fail(paths.error());
            fs::path joined;
            // An absolute element replaces everything before it, so ["/a", "/b"] joins to "/b".
            for (const std::string& p : *paths)
                joined /= p;
            return Json(tidy(joined));
        });
        add_sync("resolve", [](const CommandCall&, const Json& args) -> Result<Json> {
            Result<std::vector<std::string>> paths = paths_arg(args, "resolve");
            if (!paths)
                return fail(paths.error());
            std::error_code error;
            // If the working folder cannot be read, the error is ignored and resolved starts
            // empty, so the result is relative.
            fs::path resolved = fs::current_path(error);
            for (const std::string& p : *paths)
                resolved /= p;
            return Json(tidy(resolved));
        });
    }

    std::string name() const override { return "path"; }

    Result<> on_build(AppHandle& app) override {
        // User folders are read once at build time; later changes to the environment are not seen.
        folders_ = resolve_user_folders(env_);
        identifier_ = app.context().config.identifier;
        return {};
    }

  private:
    platform::EnvLookup env_;
    UserFolders folders_;
    std::string identifier_;
};

}  // namespace

// env is kept by the module and used both at build time and in each resolve_directory call.
std::shared_ptr<Module> make_path_module(platform::EnvLookup env) {
    return std::make_shared<PathModule>(std::move(env));
}

}  // namespace calyvex::framework::modules
