// The interface as the program has it, with the store filled from `window.__EXPLORER_SEED__` before the frame
// shows: the Explorer's browser tests start where an import would have left the user.
import { useLayoutEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';

import App from '../../../frame/App.jsx';
import AppProvider from '../../../frame/store/AppProvider.jsx';
import CloseConfirmationProvider from '../../../frame/window/CloseConfirmationProvider.jsx';
import LanguageProvider from '../../../frame/language/LanguageProvider.jsx';
import ThemeProvider from '../../../frame/theme/ThemeProvider.jsx';
import { useApp } from '../../../frame/store/useApp.js';
import '../../../styles/main.css';

function Seeded() {
  const app = useApp();
  const [seeded, setSeeded] = useState(false);
  window.__EXPLORER_STORE__ = app;
  const { addPstFile, selectFile, setFolderTree, selectFolder, setMessages, setScreen } = app;
  useLayoutEffect(() => {
    const seed = window.__EXPLORER_SEED__ || {};
    for (const file of seed.pstFiles || []) addPstFile(file);
    if (seed.selectedFile) selectFile(seed.selectedFile);
    if (seed.folderTree) setFolderTree(seed.folderTree);
    if (seed.selectedFolder) selectFolder(seed.selectedFolder);
    if (seed.messages) setMessages(seed.messages);
    setScreen(seed.screen || 'explorer');
    setSeeded(true);
  }, [addPstFile, selectFile, setFolderTree, selectFolder, setMessages, setScreen]);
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
