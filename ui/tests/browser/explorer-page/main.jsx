// The interface as the program has it, with the store filled from `window.__EXPLORER_SEED__` before the frame
// shows: the Explorer's browser tests start where an import would have left the user.
import { useLayoutEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';

import App from '../../../frame/App.jsx';
import AppProvider from '../../../frame/AppProvider.jsx';
import CloseConfirmationProvider from '../../../frame/CloseConfirmationProvider.jsx';
import LanguageProvider from '../../../frame/LanguageProvider.jsx';
import ThemeProvider from '../../../frame/ThemeProvider.jsx';
import { useApp } from '../../../frame/useApp.js';
import '../../../styles/main.css';

function Seeded() {
  const app = useApp();
  const [seeded, setSeeded] = useState(false);
  window.__EXPLORER_STORE__ = app;
  useLayoutEffect(() => {
    const seed = window.__EXPLORER_SEED__ || {};
    for (const file of seed.pstFiles || []) app.addPstFile(file);
    if (seed.selectedFile) app.selectFile(seed.selectedFile);
    if (seed.folderTree) app.setFolderTree(seed.folderTree);
    if (seed.selectedFolder) app.selectFolder(seed.selectedFolder);
    if (seed.messages) app.setMessages(seed.messages);
    app.setScreen(seed.screen || 'explorer');
    setSeeded(true);
  }, []);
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
