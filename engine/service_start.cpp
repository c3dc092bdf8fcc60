#include "engine/service_start.h"

#include <cstdio>

namespace calyvex::engine {

void start_backend_on_setup() {
    // The persistent engine service is not part of this build yet.
    std::fprintf(stderr, "Failed to start backend service: %s\n", "not built yet");
}

}  // namespace calyvex::engine
