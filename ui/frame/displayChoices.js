/** The stored theme text gives the dark theme only when it is exactly "dark". */
export const isDarkStored = (stored) => stored === 'dark';

/** Any stored language code that is not empty is kept as it is, with or without a table; otherwise English. */
export const languageFromStored = (stored) => (typeof stored === 'string' && stored !== '' ? stored : 'en');
