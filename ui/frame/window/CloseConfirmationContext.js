import { createContext } from 'react';

/** The close dialog's state: `showCloseModal`, `handleConfirmClose`, `handleCancelClose`. */
export const CloseConfirmationContext = createContext(null);
