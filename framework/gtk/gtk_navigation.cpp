/*
 * Ties a web view's navigation to decide_navigation. Response decisions go to WebKit. New-window
 * requests and the create signal are both refused. Each other navigation is allowed, refused, or
 * ignored and passed to the open_externally callback.
 */
#include "framework/gtk/gtk_navigation.h"

#include "framework/access/navigation_policy.h"

namespace calyvex::framework {
namespace {

// Heap-held for the decide-policy handler's lifetime; free_navigation_target deletes it when that
// handler's closure goes.
struct NavigationTarget {
    std::function<void(const std::string&)> open_externally;
};

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    auto* target = static_cast<NavigationTarget*>(data);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A request without a URI is judged as the empty string.
    std::string uri = raw ? raw : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // A link counts as clicked only when it is both a link click and a user gesture, so
    // script-driven link navigation is not.
    bool clicked = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                   webkit_navigation_action_is_user_gesture(action);
    switch (decide_navigation(uri, clicked)) {
        case NavigationVerdict::Allow:
            return FALSE;  // WebKit's default: load it
        case NavigationVerdict::OpenExternally:
            webkit_policy_decision_ignore(decision);
            // An empty callback still refuses the navigation, just with no external open.
            if (target->open_externally)
                target->open_externally(uri);
            return TRUE;
        case NavigationVerdict::Refuse:
            webkit_policy_decision_ignore(decision);
            return TRUE;
    }
    return TRUE;
}

// A page's window.open or a link with a target: no second web view.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;
}

void free_navigation_target(gpointer data, GClosure*) {
    delete static_cast<NavigationTarget*>(data);
}

}  // namespace

void attach_navigation_lock(WebKitWebView* view, std::function<void(const std::string& uri)> open_externally) {
    auto* target = new NavigationTarget{std::move(open_externally)};
    g_signal_connect_data(view, "decide-policy", G_CALLBACK(on_decide_policy), target, free_navigation_target,
                          static_cast<GConnectFlags>(0));
    g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

}  // namespace calyvex::framework
