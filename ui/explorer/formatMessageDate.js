// An all-day item's Date is its day at midnight, "YYYY-MM-DDT00:00:00": the day is all it means.
const DAY_OF = /^(\d{4})-(\d{2})-(\d{2})/;

/**
 * An item's `Date` as the user reads dates: in the locale's form and the local time zone. A missing date gives the
 * "unknown" text; one that does not read as a date is shown as the engine wrote it. An all-day item shows its day
 * alone, as the calendar names it, whatever the time zone.
 * @param {string | undefined | null} value
 * @param {string} unknownText
 * @param {string | undefined} [locale] the locale to format in; the user's own by default
 * @param {boolean} [allDay] the item lasts whole days (`AllDay`)
 */
export function formatMessageDate(value, unknownText, locale = undefined, allDay = false) {
  if (value === undefined || value === null || value === '') return unknownText;
  const text = String(value);
  const day = allDay ? DAY_OF.exec(text) : null;
  if (day) return new Date(Number(day[1]), Number(day[2]) - 1, Number(day[3])).toLocaleDateString(locale);
  const moment = new Date(text);
  if (Number.isNaN(moment.getTime())) return text;
  return moment.toLocaleString(locale);
}
