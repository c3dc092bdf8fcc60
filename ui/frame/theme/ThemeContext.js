import { createContext } from 'react';

/** The colour theme: `isDark`, `toggleTheme`, `theme`. */
export const ThemeContext = createContext(null);
