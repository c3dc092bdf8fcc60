/*
 * Makes CLOSE_CONFIRMATION_PENDING lazily as an atomic flag that starts false and is never freed,
 * so any thread can reach it.
 */
#include "state/close_confirmation_flag.h"

namespace calyvex::state {

CloseConfirmationFlag* init_close_confirmation_flag() {
    return new CloseConfirmationFlag(false);
}

CloseConfirmationFlag& close_confirmation_flag_ref() {
    static CloseConfirmationFlag* const CLOSE_CONFIRMATION_PENDING = init_close_confirmation_flag();
    return *CLOSE_CONFIRMATION_PENDING;
}

}  // namespace calyvex::state
