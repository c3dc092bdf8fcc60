import { createElement, useEffect } from 'react';

import CloseConfirmationModal from '../frame/window/CloseConfirmationModal.jsx';
import Header from '../frame/Header.jsx';
import { prepareMainWindow } from '../frame/window/prepareMainWindow.js';
import { screenFor } from './screenFor.js';
import TitleBar from '../frame/window/TitleBar.jsx';
import { useAppState } from '../frame/store/useApp.js';
import { useCloseConfirmation } from '../frame/window/useCloseConfirmation.js';

// The window is created hidden at its final size; the short wait lets the page settle before it changes.
const PREPARE_DELAY_MS = 200;

const blockContextMenu = (event) => event.preventDefault();

/** The frame of the main window: title bar, header, the current screen, and the close dialog over them. */
export default function App() {
  const currentScreen = useAppState((state) => state.currentScreen);
  const { showCloseModal, handleConfirmClose, handleCancelClose } = useCloseConfirmation();

  useEffect(() => {
    document.body.classList.add('loaded');
    document.addEventListener('contextmenu', blockContextMenu);
    const timer = setTimeout(prepareMainWindow, PREPARE_DELAY_MS);
    return () => {
      clearTimeout(timer);
      document.removeEventListener('contextmenu', blockContextMenu);
    };
  }, []);

  return (
    <>
      <div className="flex h-screen w-screen flex-col overflow-hidden rounded-lg bg-gray-50 dark:bg-gray-900">
        <TitleBar />
        <Header />
        <main className="flex-1 overflow-hidden rounded-xl bg-transparent">
          {createElement(screenFor(currentScreen))}
        </main>
      </div>
      <CloseConfirmationModal isOpen={showCloseModal} onConfirm={handleConfirmClose} onCancel={handleCancelClose} />
    </>
  );
}
