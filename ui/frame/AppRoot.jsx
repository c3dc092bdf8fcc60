import App from './App.jsx';
import AppProvider from './store/AppProvider.jsx';
import CloseConfirmationProvider from './window/CloseConfirmationProvider.jsx';
import LanguageProvider from './language/LanguageProvider.jsx';
import ThemeProvider from './theme/ThemeProvider.jsx';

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
