/*
 * Decides whether the fs module may touch a path. A path is first brought to scoped form, which
 * refuses relative paths and any "." or ".." component. Any deny entry can then refuse it, and it
 * passes only when a picked path or an allow entry admits it. Entries are parsed once, in the
 * constructor, into literal folder components and per-component wildcard patterns, so check
 * compares component lists of equal length. PickedPaths is filled by other callers under its own
 * mutex while check reads it.
 */
#include "framework/fs_scope.h"

#include "framework/access_check.h"

namespace calyvex::framework {
namespace {

// Splits on '/' and drops empty pieces, so "/a//b/" gives {"a","b"} and "/" gives nothing; the
// views point into `path`, which must outlive them.
std::vector<std::string_view> components_of(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (at < path.size()) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string_view::npos)
            slash = path.size();
        if (slash > at)
            parts.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return parts;
}

// For "/a/b" this gives "/a"; for "/a" the last slash is at index 0, so the root "/" comes back
// rather than an empty string.
std::string parent_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

// Rebuilds the path from its components, so "/a//b/" becomes "/a/b"; for "/" or "///" the loop
// adds nothing, and the last line turns that into "/".
std::optional<std::string> scoped_path_form(std::string_view path) {
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::string form;
    for (std::string_view part : components_of(path)) {
        if (part == "." || part == "..")
            return std::nullopt;
        form += '/';
        form += part;
    }
    return form.empty() ? std::string("/") : form;
}

// A path with no scoped form is dropped without notice, and a repeated path collapses into one set
// element.
void PickedPaths::admit_file(std::string_view path) {
    if (auto form = scoped_path_form(path)) {
        std::lock_guard lock(mutex_);
        files_.insert(*form);
    }
}

void PickedPaths::admit_folder(std::string_view path) {
    if (auto form = scoped_path_form(path)) {
        std::lock_guard lock(mutex_);
        folders_.insert(*form);
    }
}

// A picked folder admits itself and its direct entries only: with "/d" picked, "/d/x" passes but
// "/d/x/y" does not, because only one parent is looked up.
bool PickedPaths::admits(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return files_.contains(path) || folders_.contains(path) || (path != "/" && folders_.contains(parent_of(path)));
}

// An entry that fails to parse is left out, so it neither admits nor refuses anything.
FsScope::FsScope(const config::AccessScope& scope, const UserFolders& folders,
                 std::shared_ptr<const PickedPaths> picked)
    : picked_(std::move(picked)) {
    for (const std::string& entry : scope.allow)
        if (auto parsed = parse_entry(entry, folders))
            allow_.push_back(*parsed);
    for (const std::string& entry : scope.deny)
        if (auto parsed = parse_entry(entry, folders))
            deny_.push_back(*parsed);
}

std::optional<FsScope::Entry> FsScope::parse_entry(const std::string& entry, const UserFolders& folders) {
    struct Variable {
        std::string_view name;
        const std::string* folder;
    };
    const Variable variables[] = {{"$HOME", &folders.home},
                                  {"$DESKTOP", &folders.desktop},
                                  {"$DOCUMENT", &folders.documents},
                                  {"$DOWNLOAD", &folders.downloads}};
    Entry parsed;
    std::string_view rest = entry;
    if (rest.starts_with("$")) {
        const Variable* found = nullptr;
        for (const Variable& v : variables) {
            if (rest.starts_with(v.name) && (rest.size() == v.name.size() || rest[v.name.size()] == '/'))
                found = &v;
        }
        // A folder that cannot be resolved admits nothing, rather than the root.
        if (!found || found->folder->empty())
            return std::nullopt;
        // The folder goes through scoped form too, so a relative or dotted folder value rejects
        // the whole entry.
        std::optional<std::string> base = scoped_path_form(*found->folder);
        if (!base)
            return std::nullopt;
        for (std::string_view part : components_of(*base))
            parsed.literal.emplace_back(part);
        rest.remove_prefix(found->name.size());
    } else if (!rest.starts_with("/")) {
        return std::nullopt;
    }
    for (std::string_view part : components_of(rest)) {
        if (part == "." || part == "..")
            return std::nullopt;
        parsed.pattern.emplace_back(part);
    }
    return parsed;
}

// Counts must be equal: pattern {"tmp","*.log"} matches "/tmp/a.log", but neither "/tmp/x/a.log"
// nor "/tmp".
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

// Deny is checked first, so a denied path is refused even when it was picked or allowed. The
// refusal text carries the path as given, not its scoped form.
Result<std::string> FsScope::check(std::string_view path) const {
    auto refuse = [&] { return fail("forbidden path: " + std::string(path)); };
    std::optional<std::string> form = scoped_path_form(path);
    if (!form)
        return refuse();
    std::vector<std::string_view> components = components_of(*form);
    for (const Entry& entry : deny_)
        if (matches(entry, components))
            return refuse();
    // With no PickedPaths, only allow entries can admit the path; once admitted, the || skips the
    // remaining matches calls.
    bool admitted = picked_ && picked_->admits(*form);
    for (const Entry& entry : allow_)
        admitted = admitted || matches(entry, components);
    if (!admitted)
        return refuse();
    return *form;
}

}  // namespace calyvex::framework
