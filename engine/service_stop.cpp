#include "engine/service_stop.h"

namespace calyvex::engine {

std::expected<void, std::string> stop_backend_service() {
    // The persistent engine service is not part of this build yet, so none can be running.
    return {};
}

}  // namespace calyvex::engine
