/** The language menu's entries, in menu order, with the key of each entry's label. */
export const languageMenuEntries = [
  { code: 'en', key: 'header.english' },
  { code: 'es', key: 'header.spanish' },
  { code: 'fr', key: 'header.french' },
  { code: 'de', key: 'header.german' },
  { code: 'it', key: 'header.italian' },
  { code: 'ru', key: 'header.russian' },
  { code: 'nl', key: 'header.dutch' },
];

/** The code as the language button shows it: first letter in capitals ("En", "Ru"). */
export const languageButtonText = (code) => (code ? code.charAt(0).toUpperCase() + code.slice(1) : '');
