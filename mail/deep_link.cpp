#include "mail/deep_link.h"

#include <cstdio>
#include <map>

#include "mail/form_urlencoded.h"
#include "mail/oauth_state.h"
#include "mail/url_reader.h"
#include "platform/console_text.h"

namespace calyvex::mail {
namespace {

using framework::Json;

Json text_or_null(const std::map<std::string, std::string>& params, const std::string& name) {
    auto found = params.find(name);
    return found == params.end() ? Json(nullptr) : Json(found->second);
}

// Emits the failure payload and answers its text.
framework::Result<Json> fail_with_event(const framework::AppHandle& app,
                                        const std::map<std::string, std::string>& params, const std::string& text,
                                        const Json& error_value) {
    Json payload = {{"error", error_value},
                    {"code", nullptr},
                    {"state", text_or_null(params, "state")},
                    {"app", text_or_null(params, "app")}};
    app.emit("oauth-callback", payload);
    return framework::fail(text);
}

}  // namespace

std::string link_without_query(const std::string& link) {
    return link.substr(0, link.find_first_of("?#"));
}

framework::Result<Json> process_deep_link(const framework::AppHandle& app, const std::string& link) {
    std::fprintf(stderr, "Received deep link: %s\n", platform::console_safe(link_without_query(link)).c_str());
    framework::Result<ParsedUrl> url = read_url(link);
    if (!url)
        return framework::fail("Invalid deep link URL: " + url.error());

    std::map<std::string, std::string> params;
    // A name given twice keeps its last value.
    for (auto& [name, value] : read_form_urlencoded(url->query.value_or("")))
        if (name == "error" || name == "app" || name == "code" || name == "state")
            params[name] = value;

    auto app_value = params.find("app");
    if (app_value == params.end()) {
        std::fprintf(stderr, "No app parameter in deep link\n");
        return fail_with_event(app, params, "No app parameter in deep link", "No app parameter in deep link");
    }
    if (app_value->second != DEEP_LINK_NAME) {
        std::string text = "Deep link intended for '" + app_value->second + "', not '" + DEEP_LINK_NAME + "'";
        // The line on the console shows the outside value escaped; the event and the answer carry it as it came.
        std::fprintf(stderr, "Deep link intended for '%s', not '%s'\n",
                     platform::console_safe(app_value->second).c_str(), DEEP_LINK_NAME);
        return fail_with_event(app, params, text, text);
    }
    std::fprintf(stderr, "Deep link is for this app (%s)\n", DEEP_LINK_NAME);
    // An error answer is held to the same state as a code: any page can open a deep link, so an error without the
    // state of a sign-in in progress is somebody else's text. A matching one ends that sign-in.
    auto error = params.find("error");
    auto code = params.find("code");
    if (error == params.end() && code == params.end()) {
        const std::string text = "No authorization code found in deep link";
        return fail_with_event(app, params, text, text);
    }
    auto state = params.find("state");
    std::optional<std::string> state_value =
        state == params.end() ? std::nullopt : std::optional<std::string>(state->second);
    if (framework::Result<> checked = check_callback_state(state_value); !checked)
        return fail_with_event(app, params, checked.error(), checked.error());
    if (error != params.end())
        return fail_with_event(app, params, "OAuth error: " + error->second, error->second);

    std::fprintf(stderr, "Authorization code received successfully\n");
    Json payload = {{"success", true},
                    {"code", code->second},
                    {"state", text_or_null(params, "state")},
                    {"app", app_value->second}};
    app.emit("oauth-callback", payload);
    return payload;
}

framework::Result<Json> handle_oauth_deep_link(const framework::AppHandle& app, const std::string& url) {
    return process_deep_link(app, url);
}

}  // namespace calyvex::mail
