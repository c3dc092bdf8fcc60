/**
 * A copy of an engine answer fit for the console: item bodies and base64 attachment data can run to megabytes, so
 * every long text is cut to its first characters with a note of its length. The answer itself is never changed.
 */

/** Texts longer than this are cut in console lines. */
export const CONSOLE_TEXT_LIMIT = 200;

/**
 * @param {any} value
 * @returns {any} the value with every text longer than the limit cut short
 */
export function forConsole(value) {
  if (typeof value === 'string') {
    return value.length > CONSOLE_TEXT_LIMIT
      ? `${value.slice(0, CONSOLE_TEXT_LIMIT)}… (${value.length} characters)`
      : value;
  }
  if (Array.isArray(value)) return value.map(forConsole);
  if (value !== null && typeof value === 'object') {
    return Object.fromEntries(Object.entries(value).map(([key, inner]) => [key, forConsole(inner)]));
  }
  return value;
}
