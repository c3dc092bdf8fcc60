/*
 * Copies each inherited entry whose name is neither set nor dropped, appends the set ones, then
 * points at every string.
 */
#include "tests/e2e/child_environment.h"

#include <unistd.h>

namespace calyvex::e2e {

ChildEnvironment::ChildEnvironment(const std::map<std::string, std::string>& set,
                                   const std::set<std::string>& dropped) {
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string inherited = *entry;
        const std::string name = inherited.substr(0, inherited.find('='));
        if (!set.contains(name) && !dropped.contains(name))
            entries_.push_back(inherited);
    }
    for (const auto& [name, value] : set)
        entries_.push_back(name + "=" + value);
    // Pointers are taken only after entries_ stops growing, since a reallocation could move short
    // strings' bytes.
    for (auto& entry : entries_)
        pointers_.push_back(entry.data());
    pointers_.push_back(nullptr);
}

}  // namespace calyvex::e2e
