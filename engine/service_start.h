#pragma once

namespace calyvex::engine {

// Starts the persistent engine service at set-up. Runs as a task of its own; its outcome reaches only standard
// error ("Failed to start backend service: {}").
void start_backend_on_setup();

}  // namespace calyvex::engine
