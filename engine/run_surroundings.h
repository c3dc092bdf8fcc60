#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "engine/backend_path.h"
#include "engine/engine_run.h"
#include "platform/clock.h"
#include "platform/folders.h"

namespace calyvex::engine {

// What an engine run takes from outside the shell: the engine's location, the wall clock, the environment that
// places the private temporary folder and the application-data root, and the way a child is started. The defaults
// are the real ones; tests pass fakes.
struct RunSurroundings {
    std::function<std::expected<std::string, std::string>()> engine_path = [] { return backend_path(); };
    std::function<std::int64_t()> now_millis = platform::unix_time_millis;
    platform::EnvLookup env = platform::process_env;
    Spawner spawn = platform::ChildProcess::spawn;
};

}  // namespace calyvex::engine
