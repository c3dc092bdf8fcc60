// The days of the date filter as the engine reads them, "YYYY-MM-DD", and the months the day picker shows.

const DAY_FORM = /^(\d{4})-(\d{2})-(\d{2})$/;

/** The "YYYY-MM-DD" text of a calendar day; a month or day past its end runs on into the next. */
export function dayText(year, monthIndex, day) {
  const date = new Date(year, monthIndex, day);
  const two = (number) => String(number).padStart(2, '0');
  return `${String(date.getFullYear()).padStart(4, '0')}-${two(date.getMonth() + 1)}-${two(date.getDate())}`;
}

/** Whether a text is a whole day that exists, such as "2024-02-29" (and not "2023-02-29" or "2024-2-9"). */
export function isDayText(text) {
  const parts = DAY_FORM.exec(typeof text === 'string' ? text : '');
  if (!parts) return false;
  const [year, month, day] = parts.slice(1).map(Number);
  return month >= 1 && month <= 12 && day >= 1 && dayText(year, month - 1, day) === text;
}

/**
 * The days of a month as the picker lays them out in weeks from Monday: blanks (null) before the first day, then
 * each day's text.
 */
export function monthDays(year, monthIndex) {
  const leading = (new Date(year, monthIndex, 1).getDay() + 6) % 7;
  const count = new Date(year, monthIndex + 1, 0).getDate();
  const days = Array.from({ length: count }, (_, index) => dayText(year, monthIndex, index + 1));
  return [...Array(leading).fill(null), ...days];
}

/** The short names of the weekdays from Monday, in the language given. */
export function weekdayNames(language) {
  // 1 January 2024 was a Monday.
  return Array.from({ length: 7 }, (_, index) => new Date(2024, 0, 1 + index).toLocaleDateString(language, { weekday: 'narrow' }));
}
