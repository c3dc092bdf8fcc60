import { useCallback, useMemo, useState } from 'react';

import { cancelCloseApp, confirmCloseApp, onCloseRequested } from '../../backend/shellCommands.js';
import { useShellEvent } from '../../frame/useShellEvent.js';
import { CloseConfirmationContext } from '../../frame/window/CloseConfirmationContext.js';

/** Opens the close dialog when the shell holds back a close of the window, and answers the shell for it. */
export default function CloseConfirmationProvider({ children }) {
  const [showCloseModal, setShowCloseModal] = useState(false);

  useShellEvent(
    onCloseRequested,
    () => {
      console.log('Close confirmation requested');
      setShowCloseModal(true);
    },
    'Failed to listen for close requests:',
  );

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
