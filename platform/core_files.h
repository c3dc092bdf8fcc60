#pragma once

// Keeping a process's secrets out of core files and other processes' reads.

namespace calyvex::platform {

// A process that holds passwords or tokens must not leave them in a core file when it crashes.

// Sets the core-file limit of this process to zero, soft and hard, so it cannot be raised again; the children it
// starts from now on inherit the limit. /proc/<pid>/limits then shows "Max core file size 0 0".
void forbid_core_files();

// forbid_core_files(), and marks the process not dumpable, so that a core handler run by the kernel gets nothing
// either and no other process of the same user can read its memory. Its /proc/<pid> entries then belong to root,
// which is why the shell, inspected by its own tests and tools, only forbids core files.
void forbid_core_files_and_memory_reads();

}  // namespace calyvex::platform
