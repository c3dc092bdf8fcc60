/*
 * Turns each page message into a CommandCall routed by the core together with its page's URL, and
 * posts every answer back through the main-thread queue. Messages are delivered one at a time on
 * the main thread. One that arrives during a delivery waits in a queue and is served once the
 * current one returns.
 */
#include "framework/bridge.h"

#include <deque>
#include <memory>

#include "framework/app_core.h"
#include "framework/bridge_message.h"

namespace calyvex::framework {
namespace {

struct PageMessage {
    WindowHandle window;
    std::string page_url;
    std::string body;
    std::function<void(std::string)> reply;
};

// Lives on the main thread only: the queue of messages that arrived while one was being delivered.
struct DeliveryQueue {
    bool delivering = false;
    std::deque<PageMessage> waiting;
};

// The reply text is made at once, but the reply itself is posted. It therefore reaches the page
// behind anything queued earlier, whichever thread answers.
Responder responder_for(const std::shared_ptr<AppCore>& core, std::function<void(std::string)> reply) {
    return Responder([core, reply = std::move(reply)](bool ok, Json value) {
        std::string text = bridge_reply_text(ok, value);
        core->post([reply, text = std::move(text)] { reply(text); });
    });
}

void deliver(const std::shared_ptr<AppCore>& core, PageMessage message) {
    Responder responder = responder_for(core, std::move(message.reply));
    Result<BridgeRequest> request = read_bridge_request(message.body);
    if (!request) {
        responder.reject("Invalid bridge message: " + request.error());
        return;
    }
    CommandCall call{request->name, std::move(request->body), message.window, responder};
    // A throw from routing becomes a rejection naming the command; the name is still readable
    // because only the body was moved.
    try {
        core->route_call(std::move(call), message.page_url);
    } catch (const std::exception& e) {
        responder.reject(std::string("Command ") + request->name + " failed: " + e.what());
    }
}

}  // namespace

void install_bridge(AppCore& core) {
    auto queue = std::make_shared<DeliveryQueue>();
    core.page_message_handler = [queue](AppHandle app, WindowHandle window, const std::string& page_url,
                                        const std::string& body, std::function<void(std::string)> reply) {
        queue->waiting.push_back(PageMessage{std::move(window), page_url, body, std::move(reply)});
        // A nested loop of a synchronous call brought us here: the outer delivery serves this message next.
        if (queue->delivering)
            return;
        // The flag makes a nested arrival only enqueue. The loop then drains it, so if delivering
        // A nests the arrival of B, B is delivered after A returns.
        queue->delivering = true;
        while (!queue->waiting.empty()) {
            PageMessage next = std::move(queue->waiting.front());
            queue->waiting.pop_front();
            deliver(app.core(), std::move(next));
        }
        queue->delivering = false;
    };
}

}  // namespace calyvex::framework
