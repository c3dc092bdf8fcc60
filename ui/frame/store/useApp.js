import { useContext } from 'react';

import { AppContext } from './AppContext.js';

/** The store's ten fields and thirteen functions, as one flat record. */
export function useApp() {
  const value = useContext(AppContext);
  if (!value) throw new Error('useApp must be used within an AppProvider');
  return value;
}
