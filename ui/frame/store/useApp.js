import { useContext, useSyncExternalStore } from 'react';

import { AppContext } from './AppContext.js';

function useStore() {
  const value = useContext(AppContext);
  if (!value) throw new Error('useApp must be used within an AppProvider');
  return value;
}

/**
 * One part of the store's record, as `select` takes it from the whole; the component re-renders when that part is
 * another value. `select` returns a field or something the store keeps, never a record made anew on each call.
 */
export function useAppState(select) {
  const { store } = useStore();
  return useSyncExternalStore(store.subscribe, () => select(store.getState()));
}

/** The store's thirteen functions; they never change, so reading them re-renders nothing. */
export function useAppActions() {
  return useStore().actions;
}

/** The store's record as it is now, for a handler that needs it after an await; rendering uses `useAppState`. */
export function useAppRecord() {
  return useStore().store.getState;
}
