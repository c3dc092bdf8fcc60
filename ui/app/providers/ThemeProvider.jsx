import { useCallback, useEffect, useMemo, useState } from 'react';

import { isDarkStored } from '../../frame/displayChoices.js';
import { readStored, writeStored } from '../../frame/storage.js';
import { ThemeContext } from '../../frame/theme/ThemeContext.js';

const THEME_KEY = 'theme';

/** Holds the colour theme, keeps it in local storage and reflects it as the class "dark" on the document element. */
export default function ThemeProvider({ children }) {
  const [isDark, setIsDark] = useState(() => isDarkStored(readStored(THEME_KEY)));

  useEffect(() => {
    writeStored(THEME_KEY, isDark ? 'dark' : 'light');
    document.documentElement.classList.toggle('dark', isDark);
  }, [isDark]);

  const toggleTheme = useCallback(() => setIsDark((dark) => !dark), []);
  const value = useMemo(() => ({ isDark, toggleTheme, theme: isDark ? 'dark' : 'light' }), [isDark, toggleTheme]);
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}
