import App from './App.jsx';
import AppProvider from './providers/AppProvider.jsx';
import CloseConfirmationProvider from './providers/CloseConfirmationProvider.jsx';
import LanguageProvider from './providers/LanguageProvider.jsx';
import ThemeProvider from './providers/ThemeProvider.jsx';

/** The interface-wide providers, outermost first, around the frame. */
export default function AppRoot() {
  return (
    <ThemeProvider>
      <LanguageProvider>
        <AppProvider>
          <CloseConfirmationProvider>
            <App />
          </CloseConfirmationProvider>
        </AppProvider>
      </LanguageProvider>
    </ThemeProvider>
  );
}
