#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace calyvex::e2e {

// The environment a test hands a child process: the test's own, less the names in `dropped`, with `set` over it. A
// name that `set` gives replaces the inherited entry instead of standing beside it, where getenv would find the
// inherited one first.
class ChildEnvironment {
  public:
    explicit ChildEnvironment(const std::map<std::string, std::string>& set, const std::set<std::string>& dropped = {});
    ChildEnvironment(const ChildEnvironment&) = delete;
    ChildEnvironment& operator=(const ChildEnvironment&) = delete;

    // The null-ended list posix_spawn takes; valid while this object lives.
    char* const* envp() const { return pointers_.data(); }

  private:
    std::vector<std::string> entries_;
    std::vector<char*> pointers_;
};

}  // namespace calyvex::e2e
