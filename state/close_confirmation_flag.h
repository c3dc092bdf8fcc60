#pragma once

#include <atomic>

namespace calyvex::state {

// CLOSE_CONFIRMATION_PENDING: true while the main window's close waits for the user's answer. Read and written with
// single loads and stores only; only the main thread sets it.
using CloseConfirmationFlag = std::atomic<bool>;

// Builds the flag, false; `close_confirmation_flag_ref` calls it once.
CloseConfirmationFlag* init_close_confirmation_flag();
// The process-wide CLOSE_CONFIRMATION_PENDING, created on first use and never destroyed.
CloseConfirmationFlag& close_confirmation_flag_ref();

}  // namespace calyvex::state
