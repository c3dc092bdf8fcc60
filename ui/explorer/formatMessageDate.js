/**
 * An item's `Date` as the user reads dates: in the locale's form and the local time zone. A missing date gives the
 * "unknown" text; one that does not read as a date is shown as the engine wrote it.
 * @param {string | undefined | null} value
 * @param {string} unknownText
 * @param {string | undefined} [locale] the locale to format in; the user's own by default
 */
export function formatMessageDate(value, unknownText, locale = undefined) {
  if (value === undefined || value === null || value === '') return unknownText;
  const text = String(value);
  const moment = new Date(text);
  if (Number.isNaN(moment.getTime())) return text;
  return moment.toLocaleString(locale);
}
