import { appReducer } from './appReducer.js';
import { initialState } from './appState.js';

/**
 * The application store outside React: its record, the actions that change it, and who hears of a change. Readers
 * subscribe through `useAppState` with the part they show, so a change re-renders only those whose part changed.
 */
export function createAppStore(state = initialState) {
  let current = state;
  const listeners = new Set();
  return {
    getState: () => current,
    dispatch(action) {
      const next = appReducer(current, action);
      if (next === current) return;
      current = next;
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
