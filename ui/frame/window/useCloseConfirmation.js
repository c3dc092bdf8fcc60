import { useContext } from 'react';

import { CloseConfirmationContext } from './CloseConfirmationContext.js';

export function useCloseConfirmation() {
  const value = useContext(CloseConfirmationContext);
  if (!value) throw new Error('useCloseConfirmation must be used within a CloseConfirmationProvider');
  return value;
}
