/**
 * A stand-in for the shell's page bridge, `window.__CALYVEX_BRIDGE__`, for tests of the interface. It replaces the
 * bridge at its lowest level, so `backend/bridge.js` and everything above it run unchanged.
 *
 * The function is self-contained (it uses nothing from this module), so Playwright can inject it before a page
 * loads with `page.addInitScript(installMockBridge, options)`; Vitest calls it directly on jsdom's window.
 *
 * options:
 *   label     the window label the page sees ("main")
 *   handlers  command name -> answer: { value } resolves, { error } rejects with that text, { defer: true } waits for
 *             resolve()/reject(); in the page a handler may also be a function (args, name) returning a value or a
 *             promise
 *   fallback  the answer for a command without handler; by default the shell's "Command <name> not found"
 *
 * The page then has `window.__CALYVEX_MOCK__`: calls (the call log), handle(name, answer), pending(name),
 * resolve(name, value), reject(name, error), emit(event, payload), listenerCount(event).
 */
export function installMockBridge(options = {}, target = globalThis.window) {
  const handlers = new Map(Object.entries(options.handlers || {}));
  const fallback = options.fallback || null;
  const calls = [];
  const deferred = [];
  const listeners = new Map();
  let nextListenerId = 1;

  const answer = (name, args, handler) => {
    if (typeof handler === 'function') {
      try {
        return Promise.resolve(handler(args, name));
      } catch (error) {
        return Promise.reject(error);
      }
    }
    if (handler && handler.defer) {
      return new Promise((resolve, reject) => deferred.push({ name, args, resolve, reject }));
    }
    if (handler && 'error' in handler) return Promise.reject(String(handler.error));
    if (handler && 'value' in handler) return Promise.resolve(structuredClone(handler.value));
    return Promise.reject(`Command ${name} not found`);
  };

  const invoke = (name, args) => {
    const copied = args === undefined ? {} : structuredClone(args);
    calls.push({ name: String(name), args: copied });
    return answer(String(name), copied, handlers.has(name) ? handlers.get(name) : fallback);
  };

  const forget = (event, id) => {
    const set = listeners.get(event);
    if (!set) return;
    set.delete(id);
    if (set.size === 0) listeners.delete(event);
  };

  // Like the shell's bridge: registering is itself a call, and the answer is the function that ends it.
  const listen = (event, handler) => {
    const id = nextListenerId++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, handler);
    calls.push({ name: 'plugin:event|listen', args: { event, handler: id } });
    return Promise.resolve(() => {
      if (!listeners.get(event)?.has(id)) return Promise.resolve();
      forget(event, id);
      calls.push({ name: 'plugin:event|unlisten', args: { event, eventId: id } });
      return Promise.resolve();
    });
  };

  // The shell's event delivery calls this; emit() reaches listeners the same way.
  const deliver = (event, payload) => {
    for (const [id, handler] of [...(listeners.get(event) || new Map())]) {
      try {
        handler({ event, id, payload });
      } catch (error) {
        console.error('Event handler failed:', error);
      }
    }
  };

  const settle = (name, outcome) => {
    const at = deferred.findIndex((call) => call.name === name);
    if (at < 0) throw new Error(`no deferred call of ${name}`);
    const [call] = deferred.splice(at, 1);
    outcome(call);
  };

  target.__CALYVEX_BRIDGE__ = Object.freeze({
    invoke,
    listen,
    label: options.label || 'main',
    __event: deliver,
  });
  target.__CALYVEX_MOCK__ = {
    calls,
    handle: (name, handler) => handlers.set(name, handler),
    pending: (name) => deferred.filter((call) => name === undefined || call.name === name).map((c) => c.args),
    resolve: (name, value) => settle(name, (call) => call.resolve(value)),
    reject: (name, error) => settle(name, (call) => call.reject(String(error))),
    emit: (event, payload) => deliver(event, payload),
    listenerCount: (event) => listeners.get(event)?.size || 0,
  };
  return target.__CALYVEX_MOCK__;
}
