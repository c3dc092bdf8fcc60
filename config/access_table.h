#pragma once

namespace calyvex::config {

// Which framework module commands the pages may call. Filled by the access-table data.
struct CommandAccessTable {};

}  // namespace calyvex::config
