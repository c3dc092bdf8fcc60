import { useCallback, useEffect, useMemo, useState } from 'react';

import { stopListening } from '../../backend/listening.js';
import { cancelCloseApp, confirmCloseApp, onCloseRequested } from '../../backend/shellCommands.js';
import { CloseConfirmationContext } from '../../frame/window/CloseConfirmationContext.js';

/** Opens the close dialog when the shell holds back a close of the window, and answers the shell for it. */
export default function CloseConfirmationProvider({ children }) {
  const [showCloseModal, setShowCloseModal] = useState(false);

  useEffect(() => {
    let active = true;
    const listening = onCloseRequested(() => {
      if (!active) return;
      console.log('Close confirmation requested');
      setShowCloseModal(true);
    });
    listening.catch((error) => console.error('Failed to listen for close requests:', error));
    return () => {
      active = false;
      // Also ends a subscription that was still being set up.
      stopListening(listening);
    };
  }, []);

  const handleConfirmClose = useCallback(() => {
    console.log('Confirming app close');
    // The dialog stays: on success the shell ends the process, on failure the user can still cancel.
    return confirmCloseApp().catch((error) => console.error('Failed to close app:', error));
  }, []);

  const handleCancelClose = useCallback(() => {
    console.log('Cancelling app close');
    setShowCloseModal(false);
    return cancelCloseApp().catch((error) => console.error('Failed to cancel close:', error));
  }, []);

  const value = useMemo(
    () => ({ showCloseModal, handleConfirmClose, handleCancelClose }),
    [showCloseModal, handleConfirmClose, handleCancelClose],
  );
  return <CloseConfirmationContext.Provider value={value}>{children}</CloseConfirmationContext.Provider>;
}
