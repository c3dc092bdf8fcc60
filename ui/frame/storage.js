// Local storage can be missing or refuse access (a locked-down web view, a full quota); the interface then keeps
// running on its in-memory choices, so every access is guarded and a failure is only a console line.

function localStore() {
  return globalThis.localStorage;
}

/** The stored text of a key, or null when it is missing or cannot be read. */
export function readStored(key) {
  try {
    const store = localStore();
    return store ? store.getItem(key) : null;
  } catch (error) {
    console.warn(`Could not read "${key}" from localStorage:`, error);
    return null;
  }
}

/** Stores a text under a key; answers whether it was stored. */
export function writeStored(key, value) {
  try {
    const store = localStore();
    if (!store) return false;
    store.setItem(key, value);
    return true;
  } catch (error) {
    console.warn(`Could not write "${key}" to localStorage:`, error);
    return false;
  }
}

/** Removes a key; a refusal leaves it in place. */
export function removeStored(key) {
  try {
    localStore()?.removeItem(key);
  } catch (error) {
    console.warn(`Could not remove "${key}" from localStorage:`, error);
  }
}
