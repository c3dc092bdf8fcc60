#pragma once

// Starting a child program.

#include <sys/types.h>

#include <expected>
#include <string>

#include "platform/process.h"
#include "platform/unique_fd.h"

namespace calyvex::platform {

// The parent's ends of a freshly started child.
struct SpawnedChild {
    pid_t pid = -1;
    UniqueFd pidfd;
    UniqueFd stdin_writer;  // only when the request carries stdin bytes
    UniqueFd stdout_reader;
    UniqueFd stderr_reader;
    // The write end of the child's lifeline (platform/lifeline.h): the child learns that its owner is gone when
    // this closes, and the shell never writes into it.
    UniqueFd lifeline_writer;
};

// Starts the child with posix_spawn (see ChildProcess for its settings), with the read end of its lifeline at
// LIFELINE_FD and LIFELINE_ENV naming it in the shell's environment. Fails with the system's description; a
// child that started but whose pidfd cannot be opened is killed and reaped before the failure is answered. A request
// holding a NUL byte fails before anything starts, with "Argument {n} holds a NUL byte" (n counted from 1 after the
// program) or "The program path holds a NUL byte".
std::expected<SpawnedChild, std::string> spawn_child(const RunRequest& request);

}  // namespace calyvex::platform
