#include "framework/bridge/bridge_script.h"

#include <nlohmann/json.hpp>

namespace calyvex::framework {
namespace {

// Placeholders: __LABEL__ and __TOKEN__ (JSON strings), __HANDLER__ (the handler's name as a JSON string).
constexpr const char* PAGE_SCRIPT = R"JS((() => {
  'use strict';
  if (location.protocol !== 'calyvex:' || location.host !== 'localhost' || window.top !== window) return;
  if (window.__CALYVEX_BRIDGE__) return;
  const handler = window.webkit.messageHandlers[__HANDLER__];
  const post = handler.postMessage.bind(handler);
  const token = __TOKEN__;
  const label = __LABEL__;
  const listeners = new Map();
  let nextListenerId = 1;

  const toBase64 = (bytes) => {
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000)
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(binary);
  };
  const asBytes = (args) => {
    if (args instanceof ArrayBuffer) return new Uint8Array(args);
    if (ArrayBuffer.isView(args)) return new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
    return null;
  };

  const invoke = (name, args) => {
    const message = { cmd: String(name) };
    const bytes = asBytes(args);
    if (bytes) message.bytes = toBase64(bytes);
    else message.args = args === undefined ? {} : args;
    let text;
    try {
      text = JSON.stringify(message);
    } catch (e) {
      return Promise.reject(String(e));
    }
    return post(token + '\n' + text).then((reply) => {
      const answer = JSON.parse(reply);
      if (answer.ok) return answer.value;
      throw answer.error;
    });
  };

  const forget = (event, id) => {
    const handlers = listeners.get(event);
    if (!handlers) return false;
    const had = handlers.delete(id);
    if (handlers.size === 0) listeners.delete(event);
    return had;
  };

  const unlisten = (event, id) => {
    if (!forget(event, id)) return Promise.resolve();
    return invoke('plugin:event|unlisten', { event, eventId: id }).then(() => undefined);
  };

  const listen = (event, handler, options) => {
    const id = nextListenerId++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, handler);
    const target = options && options.target ? options.target : { kind: 'Any' };
    return invoke('plugin:event|listen', { event, target, handler: id }).then(
      () => () => unlisten(event, id),
      (error) => {
        forget(event, id);
        throw error;
      });
  };

  const deliver = (event, payload) => {
    const handlers = listeners.get(event);
    if (!handlers) return;
    for (const [id, handler] of [...handlers]) {
      try {
        handler({ event, id, payload });
      } catch (e) {
        console.error('Event handler failed:', e);
      }
    }
  };

  Object.defineProperty(window, '__CALYVEX_BRIDGE__', {
    value: Object.freeze({ invoke, listen, unlisten, label, __event: deliver }),
    writable: false,
    configurable: false,
  });
})();
)JS";

// The search resumes after the inserted value, so text just substituted is never scanned again for
// this placeholder. A value that itself contains the placeholder therefore does not loop.
void replace(std::string& text, const std::string& placeholder, const std::string& value) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

}  // namespace

std::string bridge_page_script(const std::string& window_label, const std::string& token) {
    // Each value enters the script as a JSON string literal. Invalid UTF-8 is replaced by the
    // replacement character instead of throwing, and non-ASCII text is kept as is.
    auto quoted = [](const std::string& s) {
        return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    // toBase64 converts bytes in chunks of 0x8000, which keeps the argument count of each
    // String.fromCharCode.apply call bounded for large buffers.
    std::string script = PAGE_SCRIPT;
    // The handler name comes from BRIDGE_HANDLER_NAME and indexes window.webkit.messageHandlers in
    // the page.
    replace(script, "__HANDLER__", quoted(BRIDGE_HANDLER_NAME));
    replace(script, "__TOKEN__", quoted(token));
    replace(script, "__LABEL__", quoted(window_label));
    return script;
}

}  // namespace calyvex::framework
