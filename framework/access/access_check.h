#pragma once

// The access check of every page call: the access table's grants for the calling window and page.

#include <string>
#include <string_view>
#include <vector>

#include "config/access_table.h"
#include "framework/access/origin.h"
#include "framework/app.h"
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

// Decides one call of a page, the one place that does: refused with "Command {} not allowed by ACL" when the page is
// not one of the program's own, else by `table` when there is one (see check_command_access), else admitted. The
// calling window's label stands for its web view's label (each window holds one web view).
Result<> decide_call_access(const config::CommandAccessTable* table, const CommandCall& call,
                            const std::string& page_url);

// The AccessCheck to install with AppBuilder::access_check: decides with the application's own table.
AccessCheck command_access_check();

}  // namespace calyvex::framework
