#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace calyvex::state {

// ACTIVE_PROCESSES: the running engine runs of every kind, by run identifier, each with what cancelling it needs
// (process id and pidfd). Every operation takes the lock for itself alone, so nobody holds it while starting or
// ending a process, touching a file or sending an event.
class ActiveProcessMap {
  public:
    // Records a run; an entry under the same identifier is replaced.
    void insert(const std::string& run_id, platform::ProcessRef process);
    // Takes a run out, giving what was recorded for it, or nothing when it is absent.
    std::optional<platform::ProcessRef> remove(const std::string& run_id);
    bool contains(const std::string& run_id) const;
    // Takes every run out at once, for ending them all.
    std::map<std::string, platform::ProcessRef> take_all();

    // A run identifier of this kind that this process has never handed out: `prefix` followed by `now_millis`, or by
    // the millisecond after the last one handed out for the prefix when that is not earlier, so that two runs
    // started within one millisecond never share events, pause file or entry.
    std::string new_run_id(std::string_view prefix, std::int64_t now_millis);

  private:
    mutable std::mutex mutex_;
    std::map<std::string, platform::ProcessRef> runs_;
    std::map<std::string, std::int64_t, std::less<>> last_millis_;
};

// Builds the empty table; `active_processes_ref` calls it once.
ActiveProcessMap* init_active_processes();
// The process-wide ACTIVE_PROCESSES, created on first use and never destroyed.
ActiveProcessMap& active_processes_ref();

}  // namespace calyvex::state
