#pragma once

// The access check of every page call: the access table's grants for the calling window and page.

#include <string>
#include <string_view>
#include <vector>

#include "config/access_table.h"
#include "framework/access/origin.h"
#include "framework/result.h"

namespace calyvex::framework {

// Matches `text` against `pattern`, where "*" stands for any text (separators included) and letter case counts.
bool wildcard_match(std::string_view pattern, std::string_view text);

// Decides one call: the grants of `table` that admit `command` from this window or web view, or the refusal
// "Command {} not allowed by ACL", which a page that is not one of the program's own always gets. A name without the
// "plugin:" prefix is the program's own and passes without a lookup (answering no grants) unless the table checks own
// commands.
Result<std::vector<config::AccessGrant>> check_command_access(const config::CommandAccessTable& table,
                                                              const std::string& command,
                                                              const std::string& window_label,
                                                              const std::string& webview_label,
                                                              const std::string& page_url);

// The text of every refusal: "Command {} not allowed by ACL".
std::string command_refusal(const std::string& command);

}  // namespace calyvex::framework
