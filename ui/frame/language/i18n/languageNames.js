// Each language is named in itself, so the language menu reads the same whatever the current language.
export const languageNames = {
  english: 'English',
  spanish: 'Español',
  french: 'Français',
  german: 'Deutsch',
  italian: 'Italiano',
  russian: 'Русский',
  dutch: 'Nederlands',
};
