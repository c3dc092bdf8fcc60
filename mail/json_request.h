#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "engine/engine_run.h"

namespace calyvex::mail {

// The engine's command line for a `--json` request: the request itself goes on standard input, compact and with its
// keys in ascending byte order, so that no secret in it ever shows on a command line.
engine::EngineCommand json_request_command(const nlohmann::json& request);

}  // namespace calyvex::mail
