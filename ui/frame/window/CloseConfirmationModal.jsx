import { useEffect, useRef } from 'react';

import { openUrl } from '../../backend/shellCommands.js';
import { productPageUrl } from '../../settings/appSettings.js';
import { useLanguage } from '../language/useLanguage.js';
import ModalLayer from '../ModalLayer.jsx';

// The product page needs a moment to reach the browser before the window goes away.
const CONFIRM_DELAY_MS = 500;

const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Asks whether to close the application; Close opens the product page first, Cancel or the backdrop keep it. */
export default function CloseConfirmationModal({ isOpen, onConfirm, onCancel }) {
  if (!isOpen) return null;
  return <CloseConfirmationDialog onConfirm={onConfirm} onCancel={onCancel} />;
}

function CloseConfirmationDialog({ onConfirm, onCancel }) {
  const { t } = useLanguage();
  // A second click while one close is under way must not open the page or confirm again.
  const closing = useRef(false);
  // Set once the user has answered Cancel (or the dialog is gone): a close still waiting for the product page or
  // its half second then gives up, so that a Cancel is never overtaken by an earlier Close.
  const abandoned = useRef(false);
  const cancel = useRef(null);

  useEffect(
    () => () => {
      abandoned.current = true;
    },
    [],
  );

  const handleCancel = () => {
    abandoned.current = true;
    onCancel();
  };

  const handleClose = async () => {
    if (closing.current) return;
    closing.current = true;
    try {
      try {
        await openUrl(productPageUrl);
        if (abandoned.current) return;
        await wait(CONFIRM_DELAY_MS);
      } catch (error) {
        console.error('Failed to open URL:', error);
      }
      if (abandoned.current) return;
      await onConfirm();
    } finally {
      closing.current = false;
    }
  };

  return (
    <ModalLayer
      backdropClassName="fixed inset-0 z-50 flex items-center justify-center bg-black/50 backdrop-blur-sm"
      backdropTestId="close-confirmation-backdrop"
      onBackdrop={handleCancel}
      initialFocus={cancel}
      panelProps={{
        'aria-labelledby': 'close-confirmation-title',
        'aria-describedby': 'close-confirmation-message',
        className:
          'mx-2 w-full max-w-sm rounded-lg bg-white p-3 text-center shadow-lg outline-none dark:border-2 dark:border-gray-200 dark:bg-gray-800',
      }}
    >
      <div className="mx-auto flex h-10 w-10 items-center justify-center rounded-full bg-red-100 dark:bg-red-900/30">
        <img src="/icon/close.svg" alt="" aria-hidden="true" className="svg-icon h-10 w-10" />
      </div>
      <h2 id="close-confirmation-title" className="mt-2 text-2xl font-bold text-gray-900 dark:text-white">
        {t('close_confirmation.title')}
      </h2>
      <p id="close-confirmation-message" className="mt-2 text-gray-600 dark:text-gray-400">
        {t('close_confirmation.message')}
      </p>
      <div className="mt-6 flex justify-end gap-3">
        <button
          ref={cancel}
          type="button"
          className="rounded-lg bg-gray-200 px-4 py-2 font-medium text-gray-900 hover:bg-gray-300 dark:bg-gray-700 dark:text-white dark:hover:bg-gray-600"
          onClick={handleCancel}
        >
          {t('close_confirmation.cancel')}
        </button>
        <button
          type="button"
          className="rounded-lg bg-red-600 px-4 py-2 font-medium text-white shadow-lg transition-shadow hover:bg-red-700 hover:shadow-xl"
          onClick={handleClose}
        >
          {t('close_confirmation.close')}
        </button>
      </div>
    </ModalLayer>
  );
}
