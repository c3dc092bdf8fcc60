import { translations } from './i18n/translations.js';

const hasOwn = (record, name) => Object.prototype.hasOwnProperty.call(record, name);

// Walks the dotted parts through one table. Only own entries count, so names such as "constructor" or
// "__proto__" never reach the prototype; an empty text counts as missing so that a lookup never shows nothing.
function walk(table, parts) {
  let node = table;
  for (const part of parts) {
    if (node === null || typeof node !== 'object' || !hasOwn(node, part)) return undefined;
    node = node[part];
    if (node === '' || node === undefined || node === null) return undefined;
  }
  return node;
}

/**
 * The text of a dotted key in the language's table, else in the English table, else the key itself.
 * A key that ends at a section gives that section. Placeholders are left as they stand.
 * @param {string} language
 * @param {string} key
 * @param {Record<string, object>} [tables]
 */
export function translate(language, key, tables = translations) {
  const parts = String(key).split('.');
  const english = tables.en;
  const table = hasOwn(tables, language) ? tables[language] : english;
  const found = walk(table, parts);
  if (found !== undefined) return found;
  const fallback = walk(english, parts);
  return fallback !== undefined ? fallback : key;
}
