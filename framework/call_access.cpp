/*
 * Decides whether a page's call may run. A call from a page outside the program's own origin is
 * refused first; after that, the access table, when one is given, decides by command name, window
 * label and page URL.
 */
#include "framework/call_access.h"

#include "framework/access/access_check.h"
#include "framework/access/origin.h"

namespace calyvex::framework {

Result<> decide_call_access(const config::CommandAccessTable* table, const CommandCall& call,
                            const std::string& page_url) {
    // The origin is checked first, so a foreign page is refused even when there is no table.
    if (!is_own_page(page_url))
        return fail(command_refusal(call.name));
    if (!table)
        return {};
    const std::string& label = call.window.label();
    if (auto decision = check_command_access(*table, call.name, label, label, page_url); !decision)
        return fail(decision.error());
    return {};
}

// Reads the table from the calling window's app context on each call.
AccessCheck command_access_check() {
    return [](const CommandCall& call, const std::string& page_url) {
        return decide_call_access(&call.window.app().context().access, call, page_url);
    };
}

}  // namespace calyvex::framework
