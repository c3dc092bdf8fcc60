import { createContext } from 'react';

/** The interface language: `language`, `changeLanguage`, `t`. */
export const LanguageContext = createContext(null);
