// The item fields the search box looks into.
const SEARCHED_FIELDS = ['Subject', 'From', 'To'];

/**
 * The items whose subject, sender or recipients contain the query, both compared in lower case; a plain substring
 * test. An empty query keeps every item (the same list).
 * @param {object[]} messages
 * @param {string} query
 */
export function filterMessages(messages, query) {
  if (!query) return messages;
  const needle = query.toLowerCase();
  return messages.filter((message) =>
    SEARCHED_FIELDS.some((field) => typeof message?.[field] === 'string' && message[field].toLowerCase().includes(needle)),
  );
}

/**
 * The count line above the list in the user's language: "3 of 10 messages (filtered)", "1 of 1 message". The word
 * for the items takes the form the language's plural rules give the total.
 * @param {number} shown
 * @param {number} total
 * @param {(key: string) => string} t
 * @param {string} language
 */
export function countLine(shown, total, t, language) {
  const one = new Intl.PluralRules(language).select(total) === 'one';
  const base = t('explorer_screen.messages_of_total')
    .replace('{filtered}', String(shown))
    .replace('{total}', String(total))
    .replace('{messages}', t(one ? 'explorer_screen.messages_one' : 'explorer_screen.messages_other'));
  return shown < total ? `${base} ${t('explorer_screen.filtered')}` : base;
}
