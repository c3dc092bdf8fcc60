/*
 * Keeps a registry of running processes keyed by run id, and issues new run ids. One mutex guards
 * both the map and the per-prefix table of last issued milliseconds, so every method can be called
 * from any thread.
 */
#include "state/active_processes.h"

#include <utility>

namespace calyvex::state {

void ActiveProcessMap::insert(const std::string& run_id, platform::ProcessRef process) {
    std::lock_guard lock(mutex_);
    // An existing entry with the same id is replaced.
    runs_.insert_or_assign(run_id, std::move(process));
}

std::optional<platform::ProcessRef> ActiveProcessMap::remove(const std::string& run_id) {
    std::lock_guard lock(mutex_);
    auto it = runs_.find(run_id);
    if (it == runs_.end()) {
        return std::nullopt;
    }
    platform::ProcessRef process = std::move(it->second);
    runs_.erase(it);
    return process;
}

bool ActiveProcessMap::contains(const std::string& run_id) const {
    std::lock_guard lock(mutex_);
    return runs_.contains(run_id);
}

std::map<std::string, platform::ProcessRef> ActiveProcessMap::take_all() {
    std::lock_guard lock(mutex_);
    // The map is emptied under the lock, so processes inserted afterwards are not part of the
    // result.
    return std::exchange(runs_, {});
}

std::string ActiveProcessMap::new_run_id(std::string_view prefix, std::int64_t now_millis) {
    std::lock_guard lock(mutex_);
    auto it = last_millis_.find(prefix);
    if (it == last_millis_.end()) {
        it = last_millis_.emplace(std::string(prefix), now_millis).first;
    } else {
        // Ids grow strictly for each prefix even when the clock stalls or steps back. If the last
        // value is 1000, now=1000 gives 1001, and then now=900 gives 1002.
        it->second = std::max(now_millis, it->second + 1);
    }
    return std::string(prefix) + std::to_string(it->second);
}

ActiveProcessMap* init_active_processes() {
    return new ActiveProcessMap();
}

ActiveProcessMap& active_processes_ref() {
    // Allocated on first call and never deleted, so it is not destroyed at exit.
    static ActiveProcessMap* const ACTIVE_PROCESSES = init_active_processes();
    return *ACTIVE_PROCESSES;
}

}  // namespace calyvex::state
