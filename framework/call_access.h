#pragma once

// The access decision on each call the core routes: the access table's check applied to the call's window and page.

#include <string>

#include "config/access_table.h"
#include "framework/app.h"
#include "framework/result.h"

namespace calyvex::framework {

// Decides one call of a page, the one place that does: refused with "Command {} not allowed by ACL" when the page is
// not one of the program's own, else by `table` when there is one (see check_command_access), else admitted. The
// calling window's label stands for its web view's label (each window holds one web view).
Result<> decide_call_access(const config::CommandAccessTable* table, const CommandCall& call,
                            const std::string& page_url);

// The AccessCheck to install with AppBuilder::access_check: decides with the application's own table.
AccessCheck command_access_check();

}  // namespace calyvex::framework
