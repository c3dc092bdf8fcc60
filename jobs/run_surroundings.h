#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "engine/backend_path.h"
#include "platform/clock.h"
#include "platform/folders.h"

namespace calyvex::jobs {

// What an engine run takes from outside the shell: the engine's location, the wall clock and the environment that
// places the private temporary folder and the application-data root. The defaults are the real ones; tests pass
// fakes.
struct RunSurroundings {
    std::function<std::expected<std::string, std::string>()> engine_path = [] { return engine::backend_path(); };
    std::function<std::int64_t()> now_millis = platform::unix_time_millis;
    platform::EnvLookup env = platform::process_env;
};

}  // namespace calyvex::jobs
