import { createContext } from 'react';

/** The application store's context; `AppProvider` gives it and `useApp` reads it. */
export const AppContext = createContext(null);
