import App from './App.jsx';
import AppProvider from './AppProvider.jsx';
import CloseConfirmationProvider from './CloseConfirmationProvider.jsx';
import LanguageProvider from './LanguageProvider.jsx';
import ThemeProvider from './ThemeProvider.jsx';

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
