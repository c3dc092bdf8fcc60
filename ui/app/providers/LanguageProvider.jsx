import { useCallback, useEffect, useMemo, useState } from 'react';

import { languageFromStored } from '../../frame/displayChoices.js';
import { LanguageContext } from '../../frame/language/LanguageContext.js';
import { readStored, writeStored } from '../../frame/storage.js';
import { translate } from '../../frame/language/translate.js';

const LANGUAGE_KEY = 'language';

/** Holds the interface language, keeps it in local storage and reflects it in the document's `lang`. */
export default function LanguageProvider({ children }) {
  const [language, setLanguage] = useState(() => languageFromStored(readStored(LANGUAGE_KEY)));

  useEffect(() => {
    writeStored(LANGUAGE_KEY, language);
    document.documentElement.setAttribute('lang', language);
  }, [language]);

  const changeLanguage = useCallback((code) => setLanguage(code), []);
  const t = useCallback((key) => translate(language, key), [language]);
  const value = useMemo(() => ({ language, changeLanguage, t }), [language, changeLanguage, t]);
  return <LanguageContext.Provider value={value}>{children}</LanguageContext.Provider>;
}
