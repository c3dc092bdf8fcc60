import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative, resolve } from 'node:path';

import { describe, expect, it } from 'vitest';

import { translations } from './translations.js';

const flatten = (section, prefix = '') =>
  Object.entries(section).flatMap(([key, value]) =>
    typeof value === 'object' ? flatten(value, `${prefix}${key}.`) : [[`${prefix}${key}`, value]],
  );

const english = new Map(flatten(translations.en));
const placeholders = (text) => (text.match(/\{[a-z]+\}/g) ?? []).sort();
const NAMESPACES = ['header', 'import_screen', 'explorer_screen', 'conversion_screen', 'about', 'close_confirmation'];
const NOT_IN_ANY_OTHER = ['conversion_screen.folder_name_exact', 'conversion_screen.select_common_folder'];
const NOT_IN_FOUR = [...NOT_IN_ANY_OTHER, 'import_screen.manual_import'];
const expectedGaps = { es: NOT_IN_ANY_OTHER, fr: NOT_IN_ANY_OTHER, de: NOT_IN_FOUR, it: NOT_IN_FOUR, ru: NOT_IN_FOUR, nl: NOT_IN_FOUR };
const LANGUAGE_NAMES = {
  'header.english': 'English',
  'header.spanish': 'Español',
  'header.french': 'Français',
  'header.german': 'Deutsch',
  'header.italian': 'Italiano',
  'header.russian': 'Русский',
  'header.dutch': 'Nederlands',
};

describe('translation tables', () => {
  it('offers the seven languages in menu order', () => {
    expect(Object.keys(translations)).toEqual(['en', 'es', 'fr', 'de', 'it', 'ru', 'nl']);
  });

  it('holds 327 English texts in the six namespaces', () => {
    expect(Object.keys(translations.en)).toEqual(NAMESPACES);
    expect(english.size).toBe(327);
  });

  describe.each(Object.keys(expectedGaps))('the %s table', (code) => {
    const table = new Map(flatten(translations[code]));

    it('has the English keys except its fixed gaps, and none of its own', () => {
      expect(Object.keys(translations[code])).toEqual(NAMESPACES);
      expect([...table.keys()].filter((key) => !english.has(key))).toEqual([]);
      expect([...english.keys()].filter((key) => !table.has(key)).sort()).toEqual([...expectedGaps[code]].sort());
    });

    it('carries exactly the placeholders of each English text', () => {
      const differing = [...table].filter(([key, text]) => placeholders(text).join() !== placeholders(english.get(key)).join());
      expect(differing).toEqual([]);
    });

    it('names each language in itself, with "Englisch" only in German', () => {
      for (const [key, name] of Object.entries(LANGUAGE_NAMES)) {
        const expected = code === 'de' && key === 'header.english' ? 'Englisch' : name;
        expect(table.get(key)).toBe(expected);
      }
    });

    it('describes this product rather than another', () => {
      expect(table.get('header.title')).toBe('NorvaneSoft Calyvex');
      expect(table.get('header.subtitle')).toContain('ICS');
      expect(table.get('about.title')).toContain('Calyvex');
      expect([...table.values()].filter((text) => /mbox/i.test(text))).toEqual([]);
    });
  });

  it.each(Object.keys(translations))('keeps every %s text a non-empty single line without markup', (code) => {
    for (const [key, text] of flatten(translations[code])) {
      expect(typeof text, key).toBe('string');
      expect(text.trim(), key).not.toBe('');
      expect(text, key).not.toMatch(/[\n\r<>]/);
    }
  });
});

// Every key spelled in the interface's sources must have an English text, so no screen ever shows a raw key.
describe('keys read by the interface', () => {
  const uiRoot = resolve(__dirname, '../../..');
  const skipped = new Set(['node_modules', 'dist', 'tests', 'i18n']);
  const sources = [];
  const collect = (folder) => {
    for (const name of readdirSync(folder)) {
      const path = join(folder, name);
      if (statSync(path).isDirectory()) {
        if (!skipped.has(name) && !name.startsWith('.')) collect(path);
      } else if (/\.(js|jsx)$/.test(name) && !/\.test\.jsx?$/.test(name)) {
        sources.push(path);
      }
    }
  };
  collect(uiRoot);
  const keyPattern = new RegExp(`['"\`]((?:${NAMESPACES.join('|')})\\.[a-z0-9_.]+)['"\`]`, 'g');
  const used = sources.flatMap((path) =>
    [...readFileSync(path, 'utf8').matchAll(keyPattern)].map((match) => [relative(uiRoot, path), match[1]]),
  );

  it('finds the keys of the frame', () => {
    expect(used.map(([, key]) => key)).toEqual(expect.arrayContaining(['header.subtitle', 'close_confirmation.title']));
  });

  it('has an English text for each of them', () => {
    expect(used.filter(([, key]) => typeof english.get(key) !== 'string')).toEqual([]);
  });
});
