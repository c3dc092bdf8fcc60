import { createContext } from 'react';

/** The application store and its actions, `{ store, actions }`; `AppProvider` gives it, never anew. */
export const AppContext = createContext(null);
