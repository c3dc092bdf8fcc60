// The --json channel: one request read, checked and handed to its handler.

#pragma once

#include <span>
#include <string>
#include <string_view>

#include "calendar-engine/pipeline/run_context.h"

namespace calyvex::calendar_engine::requests {

inline constexpr std::string_view JSON_USAGE = "Usage: calyvexEngine --json <request>|-";

// `--json -` reads one request from stdin, `--json <text>` takes it from the argument. A request that cannot be
// read, parsed or checked is a usage error (exit 2) whose text names a key at most; otherwise its handler answers.
int run_json(std::span<const std::string> arguments, const pipeline::RunContext& context);

}  // namespace calyvex::calendar_engine::requests
