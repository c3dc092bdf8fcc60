#include "jobs/cancel.h"

#include <cerrno>
#include <cstring>

#include "state/active_processes.h"

namespace calyvex::jobs {

std::expected<std::string, std::string> pst_cancel(const std::string& conversion_id) {
    auto run = state::active_processes_ref().remove(conversion_id);
    if (!run) {
        return std::unexpected("No active operation found for the given ID");
    }
    auto killed = run->kill();
    if (!killed) {
        // A run whose process has ended already could not be ended: an unsuccessful cancel. Any other failure
        // means that no signal could be sent at all.
        if (killed.error() == std::strerror(ESRCH)) {
            return std::unexpected("Failed to cancel operation: taskkill unsuccessful");
        }
        return std::unexpected("Failed to execute taskkill: " + killed.error());
    }
    return "Operation cancelled";
}

}  // namespace calyvex::jobs
