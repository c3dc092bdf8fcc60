// The interface as the program has it, with the store filled from `window.__STORE_SEED__` before the frame shows, so a
// screen's browser tests start where an import (and the user's choices) would have left it. `window.__APP_STORE__`
// always holds the store's current record.
import { useLayoutEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';

import App from '../../../app/App.jsx';
import AppProvider from '../../../app/providers/AppProvider.jsx';
import CloseConfirmationProvider from '../../../app/providers/CloseConfirmationProvider.jsx';
import LanguageProvider from '../../../app/providers/LanguageProvider.jsx';
import ThemeProvider from '../../../app/providers/ThemeProvider.jsx';
import { useApp } from '../../../frame/store/useApp.js';
import '../../../styles/main.css';

function Seeded() {
  const app = useApp();
  const [seeded, setSeeded] = useState(false);
  window.__APP_STORE__ = app;
  const { addPstFile, selectFile, setFolderTree, selectFolder, setMessages, updateExportSettings, setScreen } = app;
  useLayoutEffect(() => {
    const seed = window.__STORE_SEED__ || {};
    for (const file of seed.pstFiles || []) addPstFile(file);
    if (seed.selectedFile) selectFile(seed.selectedFile);
    if (seed.folderTree) setFolderTree(seed.folderTree);
    if (seed.selectedFolder) selectFolder(seed.selectedFolder);
    if (seed.messages) setMessages(seed.messages);
    if (seed.exportSettings) updateExportSettings(seed.exportSettings);
    setScreen(seed.screen || 'explorer');
    setSeeded(true);
  }, [addPstFile, selectFile, setFolderTree, selectFolder, setMessages, updateExportSettings, setScreen]);
  return seeded ? <App /> : null;
}

createRoot(document.getElementById('root')).render(
  <ThemeProvider>
    <LanguageProvider>
      <AppProvider>
        <CloseConfirmationProvider>
          <Seeded />
        </CloseConfirmationProvider>
      </AppProvider>
    </LanguageProvider>
  </ThemeProvider>,
);
