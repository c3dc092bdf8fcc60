/*
 * Decides whether the fs module may touch a path and where that path really leads.
 * scoped_path_form brings a path into one comparable form or refuses it, and resolved_path_form
 * resolves its links. FsScope matches the components of a form against deny entries first, then
 * allow entries, then the shared picks. check admits a path only when both its spelling and its
 * resolved form are admitted, and locate splits the resolved path at the folder that admitted it.
 */
#include "framework/scope/fs_scope.h"

#include <filesystem>

#include "framework/access/access_check.h"
#include "platform/path_components.h"

namespace calyvex::framework {
namespace {

std::string parent_of(const std::string& path) {
    // Callers pass scoped forms, which start with '/'; a slash at index 0 means the root is the
    // parent, so '/etc' gives '/'.
    std::size_t slash = path.rfind('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

std::optional<std::string> scoped_path_form(std::string_view path) {
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::string form;
    for (std::string_view part : platform::path_components(path)) {
        if (part == "." || part == "..")
            return std::nullopt;
        form += '/';
        form += part;
    }
    return form.empty() ? std::string("/") : form;
}

std::optional<std::string> resolved_path_form(const std::string& form, bool follow_last) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path given(form);
    // When the last link is not followed, only the parent is resolved and the name is appended as
    // written, so a link to '/' stays itself; a path with no file name, such as '/', is resolved
    // whole.
    fs::path resolved = follow_last || !given.has_filename()
                            ? fs::weakly_canonical(given, error)
                            : fs::weakly_canonical(given.parent_path(), error) / given.filename();
    if (error)
        return std::nullopt;
    return scoped_path_form(resolved.string());
}

void PickedPaths::admit_file(std::string_view path) {
    if (auto form = scoped_path_form(path)) {
        // Both the picked spelling and its resolved form are stored, so either one is admitted;
        // resolving happens before the lock is taken, which keeps the file system call outside it.
        std::optional<std::string> resolved = resolved_path_form(*form, true);
        std::lock_guard lock(mutex_);
        files_.insert(*form);
        if (resolved)
            files_.insert(*resolved);
    }
}

void PickedPaths::admit_folder(std::string_view path) {
    if (auto form = scoped_path_form(path)) {
        std::optional<std::string> resolved = resolved_path_form(*form, true);
        std::lock_guard lock(mutex_);
        folders_.insert(*form);
        if (resolved)
            folders_.insert(*resolved);
    }
}

std::optional<std::string> PickedPaths::admitting_folder(const std::string& path) const {
    std::lock_guard lock(mutex_);
    if (folders_.contains(path))
        return path;
    // A picked file admits itself and answers its parent. A picked folder admits only its direct
    // entries: with '/srv/folder' picked, '/srv/folder/a.ics' passes and '/srv/folder/sub/a.ics'
    // does not.
    if (path != "/" && (files_.contains(path) || folders_.contains(parent_of(path))))
        return parent_of(path);
    return std::nullopt;
}

FsScope::FsScope(const config::AccessScope& scope, const UserFolders& folders,
                 std::shared_ptr<const PickedPaths> picked)
    : picked_(std::move(picked)) {
    // An entry can parse to zero, one or two Entries, and one that parses to none admits nothing.
    for (const std::string& entry : scope.allow)
        for (Entry& parsed : parse_entry(entry, folders))
            allow_.push_back(std::move(parsed));
    for (const std::string& entry : scope.deny)
        for (Entry& parsed : parse_entry(entry, folders))
            deny_.push_back(std::move(parsed));
}

std::vector<FsScope::Entry> FsScope::parse_entry(const std::string& entry, const UserFolders& folders) {
    struct Variable {
        std::string_view name;
        const std::string* folder;
    };
    const Variable variables[] = {{"$HOME", &folders.home},
                                  {"$DESKTOP", &folders.desktop},
                                  {"$DOCUMENT", &folders.documents},
                                  {"$DOWNLOAD", &folders.downloads}};
    std::vector<std::string> bases;
    std::string_view rest = entry;
    if (rest.starts_with("$")) {
        const Variable* found = nullptr;
        for (const Variable& v : variables) {
            // The name must end the entry or be followed by '/', so '$HOMEX' matches no variable.
            if (rest.starts_with(v.name) && (rest.size() == v.name.size() || rest[v.name.size()] == '/'))
                found = &v;
        }
        // A folder that cannot be resolved admits nothing, rather than the root.
        if (!found || found->folder->empty())
            return {};
        std::optional<std::string> base = scoped_path_form(*found->folder);
        if (!base)
            return {};
        bases.push_back(*base);
        // A user folder that is itself a link (a Documents folder kept on another disk) is admitted where it leads.
        std::optional<std::string> resolved = resolved_path_form(*base, true);
        if (resolved && *resolved != *base)
            bases.push_back(*resolved);
        rest.remove_prefix(found->name.size());
    } else if (rest.starts_with("/")) {
        // An absolute entry's base is the root, which has no components, so its whole path becomes
        // pattern.
        bases.emplace_back("/");
    } else {
        return {};
    }
    std::vector<std::string> pattern;
    for (std::string_view part : platform::path_components(rest)) {
        if (part == "." || part == "..")
            return {};
        pattern.emplace_back(part);
    }
    std::vector<Entry> parsed;
    for (const std::string& base : bases) {
        Entry one;
        for (std::string_view part : platform::path_components(base))
            one.literal.emplace_back(part);
        one.pattern = pattern;
        parsed.push_back(std::move(one));
    }
    return parsed;
}

bool FsScope::matches(const Entry& entry, const std::vector<std::string_view>& components) {
    if (components.size() != entry.literal.size() + entry.pattern.size())
        return false;
    for (std::size_t i = 0; i < entry.literal.size(); ++i)
        if (components[i] != entry.literal[i])
            return false;
    for (std::size_t i = 0; i < entry.pattern.size(); ++i) {
        // A wildcard never crosses a separator, since each component is matched on its own.
        if (!wildcard_match(entry.pattern[i], components[entry.literal.size() + i]))
            return false;
    }
    return true;
}

std::optional<std::string> FsScope::admitting_folder(const std::string& form) const {
    std::vector<std::string_view> components = platform::path_components(form);
    // Deny is tried first, so a deny match refuses a path even when an allow entry or a pick would
    // admit it.
    for (const Entry& entry : deny_)
        if (matches(entry, components))
            return std::nullopt;
    for (const Entry& entry : allow_) {
        if (matches(entry, components)) {
            // The answer is the entry's literal part, the named folder, not the path's parent; a
            // root-based entry answers '/'.
            std::string folder;
            for (const std::string& part : entry.literal)
                folder += "/" + part;
            return folder.empty() ? std::string("/") : folder;
        }
    }
    if (picked_)
        return picked_->admitting_folder(form);
    return std::nullopt;
}

Result<std::string> FsScope::check(std::string_view path, bool follow_last) const {
    auto refuse = [&] { return fail("forbidden path: " + std::string(path)); };
    std::optional<std::string> form = scoped_path_form(path);
    if (!form || !admits(*form))
        return refuse();
    // The command then works on the resolved path, so the place that was checked is the place that is touched.
    std::optional<std::string> resolved = resolved_path_form(*form, follow_last);
    if (!resolved || (*resolved != *form && !admits(*resolved)))
        return refuse();
    return *resolved;
}

}  // namespace calyvex::framework

namespace calyvex::framework {

Result<FsScope::Located> FsScope::locate(std::string_view path, bool follow_last) const {
    Result<std::string> checked = check(path, follow_last);
    if (!checked)
        return fail(checked.error());
    std::optional<std::string> folder = admitting_folder(*checked);
    if (!folder)
        return fail("forbidden path: " + std::string(path));
    // With folder '/home/u' and path '/home/u/notes' the rest is '/notes', whose slash is dropped;
    // with folder '/' the rest is already 'etc', hence the test.
    std::string beneath = checked->substr(folder->size());
    if (beneath.starts_with('/'))
        beneath.erase(0, 1);
    return Located{*checked, *folder, beneath};
}

}  // namespace calyvex::framework
