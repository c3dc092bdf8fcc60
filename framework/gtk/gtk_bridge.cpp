#include "framework/gtk/gtk_bridge.h"

#include <sys/random.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "framework/access/origin.h"
#include "framework/bridge/bridge_script.h"
#include "framework/bridge_message.h"

namespace calyvex::framework {
namespace {

// What the message handler of one web view needs. Freed with the handler's connection.
struct BridgeTarget {
    WindowSystemEvents* events;
    WindowId id;
    WebKitWebView* view;
    std::string token;
    std::string record;
};

// An unguessable token per web view: only the page script of our top frame knows it, so a message from another
// frame that reaches the same handler is told apart and refused.
std::string make_token() {
    unsigned char bytes[16];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got > 0)
            filled += static_cast<std::size_t>(got);
    }
    std::string token;
    char hex[3];
    for (unsigned char b : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        token += hex;
    }
    return token;
}

// Compares without an early exit, so the time taken tells nothing about the token.
bool same_token(std::string_view given, std::string_view token) {
    if (given.size() != token.size())
        return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < token.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ token[i]);
    return difference == 0;
}

// The command is written as a JSON string, so that no name, however made, can forge a line of its own.
void note_message(const std::string& record, bool own, const std::string& command) {
    std::ofstream(record, std::ios::app) << (own ? "own " : "foreign ")
                                         << Json(command).dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
}

// Keeps the reply and the script context alive until the answer is given, from the main-thread queue.
struct PendingReply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    PendingReply(WebKitScriptMessageReply* r, JSCContext* c) : reply(r), context(c) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    ~PendingReply() {
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    }
};

gboolean on_message_with_reply(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer data) {
    auto* target = static_cast<BridgeTarget*>(data);
    if (!jsc_value_is_string(value)) {
        if (!target->record.empty())
            note_message(target->record, false, "(not a text)");
        webkit_script_message_reply_return_error_message(reply, "Invalid bridge message: not a text");
        return TRUE;
    }
    char* raw = jsc_value_to_string(value);
    std::string message = raw ? raw : "";
    g_free(raw);

    std::size_t line_end = message.find('\n');
    std::string body = line_end == std::string::npos ? message : message.substr(line_end + 1);
    // Without the token the page counts as foreign: an empty page address is never our origin.
    bool own =
        line_end != std::string::npos && same_token(std::string_view(message).substr(0, line_end), target->token);
    std::string page_url;
    if (own) {
        const char* uri = webkit_web_view_get_uri(target->view);
        page_url = uri ? uri : "";
    }
    if (!target->record.empty()) {
        Result<BridgeRequest> request = read_bridge_request(body);
        note_message(target->record, own, request ? request->name : "(unreadable)");
    }

    // Built in place and never copied: each copy's end would unref the reply once more.
    auto pending = std::make_shared<PendingReply>(webkit_script_message_reply_ref(reply),
                                                  JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))));
    target->events->page_message(target->id, page_url, body, [pending](std::string text) {
        JSCValue* answer = jsc_value_new_string(pending->context, text.c_str());
        webkit_script_message_reply_return_value(pending->reply, answer);
        g_object_unref(answer);
    });
    return TRUE;
}

void free_bridge_target(gpointer data, GClosure*) {
    delete static_cast<BridgeTarget*>(data);
}

}  // namespace

void attach_bridge(WebKitWebView* view, const std::string& window_label, WindowId id, WindowSystemEvents& events,
                   const std::string& record) {
    auto* target = new BridgeTarget{&events, id, view, make_token(), record};
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, BRIDGE_HANDLER_NAME, nullptr);
    std::string signal = std::string("script-message-with-reply-received::") + BRIDGE_HANDLER_NAME;
    g_signal_connect_data(content, signal.c_str(), G_CALLBACK(on_message_with_reply), target, free_bridge_target,
                          static_cast<GConnectFlags>(0));

    std::string source = bridge_page_script(window_label, target->token);
    const std::string pattern = own_pages_pattern();
    const char* own_pages[] = {pattern.c_str(), nullptr};
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, own_pages, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

}  // namespace calyvex::framework
