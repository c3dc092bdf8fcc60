// Which OAuth endpoints a request may name.

#pragma once

#include <string_view>

namespace calyvex::calendar_engine::requests {

// Whether an OAuth endpoint may be used: `https://`, or `http://` to `localhost`, `127.0.0.1` or `[::1]` (so tests can
// serve it on loopback), and no fragment. Blanks, control bytes and user information ("user@host") are refused too,
// since readers disagree on where such a host ends.
bool is_allowed_endpoint(std::string_view url);

}  // namespace calyvex::calendar_engine::requests
