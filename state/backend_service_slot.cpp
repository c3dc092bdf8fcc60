/*
 * Makes BACKEND_SERVICE lazily on first use as a heap object that is never freed, starting as an
 * empty slot.
 */
#include "state/backend_service_slot.h"

namespace calyvex::state {

BackendServiceSlot* init_backend_service_slot() {
    return new BackendServiceSlot();
}

BackendServiceSlot& backend_service_slot_ref() {
    static BackendServiceSlot* const BACKEND_SERVICE = init_backend_service_slot();
    return *BACKEND_SERVICE;
}

}  // namespace calyvex::state
