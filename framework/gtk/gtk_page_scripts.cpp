/*
 * Adds the framework script to the view's content manager, run at document start in the top frame
 * of pages matching own_pages_pattern only.
 */
#include "framework/gtk/gtk_page_scripts.h"

#include "framework/access/origin.h"
#include "framework/page_scripts.h"

namespace calyvex::framework {

void attach_page_scripts(WebKitWebView* view) {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    const std::string pattern = own_pages_pattern();
    // The allow-list is null-terminated.
    const char* own_pages[] = {pattern.c_str(), nullptr};
    WebKitUserScript* script =
        webkit_user_script_new(framework_page_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, own_pages, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

}  // namespace calyvex::framework
