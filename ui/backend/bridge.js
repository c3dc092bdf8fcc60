/**
 * The one way from the interface to the shell. The shell injects `window.__CALYVEX_BRIDGE__` into pages of its own
 * origin before they load; tests stand a mock in its place. No other module touches that object.
 */

const NO_BRIDGE = 'the shell bridge is not available';

function bridge() {
  const found = typeof window === 'undefined' ? undefined : window.__CALYVEX_BRIDGE__;
  if (!found) throw new Error(NO_BRIDGE);
  return found;
}

function errorText(error) {
  if (typeof error === 'string') return error;
  if (error && typeof error.message === 'string') return error.message;
  return String(error);
}

/**
 * Calls a shell command by name with one object of camelCase arguments.
 * @param {string} name
 * @param {object} [args]
 * @returns {Promise<any>} the command's JSON answer; rejects with the shell's error text
 */
export function invoke(name, args = {}) {
  try {
    return Promise.resolve(bridge().invoke(name, args)).catch((error) => Promise.reject(errorText(error)));
  } catch (error) {
    return Promise.reject(errorText(error));
  }
}

/**
 * Listens to a shell event; the handler receives `{ event, id, payload }`.
 * @param {string} event
 * @param {(message: { event: string, id: number, payload: any }) => void} handler
 * @param {{ target?: { kind: string, label?: string } }} [options] which source to hear; every source by default
 * @returns {Promise<() => void>} resolves with the function that ends the listening
 */
export function listen(event, handler, options) {
  try {
    return Promise.resolve(bridge().listen(event, handler, options)).catch((error) => Promise.reject(errorText(error)));
  } catch (error) {
    return Promise.reject(errorText(error));
  }
}

/**
 * Ends a listening started with `listen`, given its promise; safe to call more than once.
 * @param {Promise<() => void>} listening
 */
export async function unlisten(listening) {
  try {
    const stop = await listening;
    if (typeof stop === 'function') stop();
  } catch {
    // A listening that never started has nothing to end.
  }
}

/** The label of the window this page runs in ("main" or "splashscreen"). */
export function windowLabel() {
  return bridge().label;
}
