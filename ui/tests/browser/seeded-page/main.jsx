// The interface as the program has it, with the store filled from `window.__STORE_SEED__` before the frame shows, so a
// screen's browser tests start where an import (and the user's choices) would have left it. `window.__APP_STORE__`
// always reads the store's current record, and holds its functions.
import { createRoot } from 'react-dom/client';

import App from '../../../app/App.jsx';
import AppProvider from '../../../app/providers/AppProvider.jsx';
import CloseConfirmationProvider from '../../../app/providers/CloseConfirmationProvider.jsx';
import LanguageProvider from '../../../app/providers/LanguageProvider.jsx';
import { storeActions } from '../../../app/providers/storeActions.js';
import ThemeProvider from '../../../app/providers/ThemeProvider.jsx';
import { createAppStore } from '../../../frame/store/appStore.js';
import '../../../styles/main.css';

const store = createAppStore();
const actions = storeActions(store);
const seed = window.__STORE_SEED__ || {};
for (const file of seed.pstFiles || []) actions.addPstFile(file);
if (seed.selectedFile) actions.selectFile(seed.selectedFile);
if (seed.folderTree) actions.setFolderTree(seed.folderTree);
if (seed.selectedFolder) actions.selectFolder(seed.selectedFolder);
if (seed.messages) actions.setMessages(seed.messages);
if (seed.exportSettings) actions.updateExportSettings(seed.exportSettings);
actions.setScreen(seed.screen || 'explorer');

window.__APP_STORE__ = new Proxy(actions, {
  get: (functions, name) => (Object.hasOwn(functions, name) ? functions[name] : store.getState()[name]),
});

createRoot(document.getElementById('root')).render(
  <ThemeProvider>
    <LanguageProvider>
      <AppProvider store={store}>
        <CloseConfirmationProvider>
          <App />
        </CloseConfirmationProvider>
      </AppProvider>
    </LanguageProvider>
  </ThemeProvider>,
);
