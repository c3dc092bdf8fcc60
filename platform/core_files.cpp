#include "platform/core_files.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace calyvex::platform {

void forbid_core_files() {
    const rlimit none{0, 0};
    // Lowering a limit never fails for lack of rights.
    setrlimit(RLIMIT_CORE, &none);
}

void forbid_core_files_and_memory_reads() {
    forbid_core_files();
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

}  // namespace calyvex::platform
