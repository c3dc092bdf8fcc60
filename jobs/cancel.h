#pragma once

#include <expected>
#include <string>

namespace calyvex::jobs {

// Takes the run out of ACTIVE_PROCESSES and kills its engine through the pidfd held since its start, so a process
// that has since taken over the same id is never hit: "Operation cancelled". Fails with "No active operation found
// for the given ID" when the run is not recorded, and with "Failed to cancel operation: taskkill unsuccessful" when
// its process is gone already. The entry is gone in every case.
std::expected<std::string, std::string> pst_cancel(const std::string& conversion_id);

}  // namespace calyvex::jobs
