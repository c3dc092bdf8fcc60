/**
 * The whole interface as the program mounts it, with one addition for the browser tests of the Conversion screen:
 * the store is filled from `window.__STORE_SEED__` before the frame renders (the files an Import would have
 * brought in, the screen to show), and `window.__APP_STORE__` always holds the store's current record.
 */
import { useLayoutEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';

import App from '../../../frame/App.jsx';
import AppProvider from '../../../frame/store/AppProvider.jsx';
import CloseConfirmationProvider from '../../../frame/window/CloseConfirmationProvider.jsx';
import LanguageProvider from '../../../frame/language/LanguageProvider.jsx';
import ThemeProvider from '../../../frame/theme/ThemeProvider.jsx';
import { useApp } from '../../../frame/store/useApp.js';
import '../../../styles/main.css';

function SeededStore({ children }) {
  const store = useApp();
  const [seeded, setSeeded] = useState(false);
  window.__APP_STORE__ = store;
  const { addPstFile, updateExportSettings, setScreen } = store;
  useLayoutEffect(() => {
    const seed = window.__STORE_SEED__ || {};
    for (const file of seed.pstFiles || []) addPstFile(file);
    if (seed.exportSettings) updateExportSettings(seed.exportSettings);
    setScreen(seed.screen || 'convert');
    setSeeded(true);
  }, [addPstFile, updateExportSettings, setScreen]);
  return seeded ? children : null;
}

createRoot(document.getElementById('root')).render(
  <ThemeProvider>
    <LanguageProvider>
      <AppProvider>
        <CloseConfirmationProvider>
          <SeededStore>
            <App />
          </SeededStore>
        </CloseConfirmationProvider>
      </AppProvider>
    </LanguageProvider>
  </ThemeProvider>,
);
document.body.dataset.loaded = 'true';
