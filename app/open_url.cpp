/*
 * Hands a URL to the application's default handler and prefixes any handler error with fixed text.
 */
#include "app/open_url.h"

namespace calyvex::app {

framework::Result<> open_url(const framework::AppHandle& app, const std::string& url) {
    if (framework::Result<> opened = app.open_with_default_handler(url); !opened)
        return framework::fail("Failed to open URL: " + opened.error());
    return {};
}

}  // namespace calyvex::app
