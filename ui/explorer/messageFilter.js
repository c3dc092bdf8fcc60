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

/** The count line above the list: "3 of 10 messages (filtered)", "1 of 1 message". */
export function countLine(shown, total, filteredText) {
  const base = `${shown} of ${total} message${total === 1 ? '' : 's'}`;
  return shown < total ? `${base} ${filteredText}` : base;
}
