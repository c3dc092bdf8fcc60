import { describe, expect, it } from 'vitest';

import { translate } from './translate.js';

const tables = {
  en: {
    header: { subtitle: 'Subtitle', only_english: 'English only', menu: { about: 'About' } },
    close_confirmation: { title: 'Close?' },
  },
  fr: {
    header: { subtitle: 'Sous-titre', only_english: '', menu: { about: 'À propos' } },
  },
};

describe('translate', () => {
  it.each([
    ['the current language when it has the key', 'fr', 'header.subtitle', 'Sous-titre'],
    ['English when the table lacks the namespace', 'fr', 'close_confirmation.title', 'Close?'],
    ['English when the table holds an empty text', 'fr', 'header.only_english', 'English only'],
    ['English for a code without a table', 'pt', 'header.subtitle', 'Subtitle'],
    ['the key itself when no table has it', 'fr', 'header.nothing.here', 'header.nothing.here'],
    ['the nested entry', 'fr', 'header.menu.about', 'À propos'],
    ['the key for a step into a text', 'en', 'header.subtitle.more', 'header.subtitle.more'],
    ['the empty text for an empty key', 'fr', '', ''],
    ['the key for a prototype name', 'en', 'constructor', 'constructor'],
    ['the key for a nested prototype name', 'fr', 'header.__proto__', 'header.__proto__'],
    ['the key for a prototype method name', 'en', 'header.toString', 'header.toString'],
    ['English for a language named like a prototype member', 'constructor', 'header.subtitle', 'Subtitle'],
  ])('gives %s', (_, language, key, expected) => {
    expect(translate(language, key, tables)).toBe(expected);
  });

  it('gives the whole section for a key that ends at a section', () => {
    expect(translate('fr', 'header.menu', tables)).toEqual({ about: 'À propos' });
  });
});
