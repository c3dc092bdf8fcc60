#pragma once

// The lifeline that ends every child of the shell when the shell ends.

#include <functional>
#include <optional>

#include "platform/folders.h"

namespace calyvex::platform {

// Every child of the shell inherits the read end of a pipe whose write end only the shell holds, at this descriptor,
// and finds its number in this environment variable. When the shell ends, however it ends (a close, a crash, a
// kill), the kernel closes the write end and the read end reports it: the child knows its owner is gone.
inline constexpr int LIFELINE_FD = 3;
inline constexpr const char* LIFELINE_ENV = "CALYVEX_LIFELINE_FD";

// The lifeline this process was started with: the descriptor the variable names, when it is a pipe. Nothing for a
// process started by hand, or when the variable names anything else.
std::optional<int> inherited_lifeline(const EnvLookup& env = process_env);

// Watches the lifeline on a thread of its own and, once the owner is gone, calls `on_owner_lost` and ends the
// process at once with exit code 1, wherever its other threads stand, so that nothing is written on the owner's
// behalf afterwards. The shell never writes into the pipe, so any sign on it means the same.
void exit_when_owner_goes(int lifeline, std::function<void()> on_owner_lost);

}  // namespace calyvex::platform
