import { useEffect, useRef, useState } from 'react';

import { AppContext } from '../../frame/store/AppContext.js';
import { createAppStore } from '../../frame/store/appStore.js';
import { getDefaultOutputPath } from '../../frame/store/defaultOutputPath.js';
import { storeActions } from './storeActions.js';

/**
 * Holds the application store for everything inside it and fills in the default output folder once, when none is
 * chosen yet. `store` is one made by `createAppStore`, for a page that fills it before it shows; without it the
 * provider makes its own. The context's value never changes: readers hear of changes through `useAppState`.
 */
export default function AppProvider({ store: given, children }) {
  const [value] = useState(() => {
    const store = given ?? createAppStore();
    return { store, actions: storeActions(store) };
  });
  // The lookup runs once per page, also where a development render mounts effects twice.
  const lookedUp = useRef(false);

  useEffect(() => {
    if (lookedUp.current || value.store.getState().exportSettings.outputPath) return;
    lookedUp.current = true;
    getDefaultOutputPath().then((outputPath) => {
      if (outputPath) value.actions.updateExportSettings({ outputPath });
    });
  }, [value]);

  return <AppContext.Provider value={value}>{children}</AppContext.Provider>;
}
