/** The error text an imported file shows when the engine could not open it. */

/** Shown for a failure that carries no message of its own (a command rejected with a plain text). */
export const UNPROCESSED_FILE_TEXT = 'Failed to process ICS file';

// "pst" standing as a word of its own: not inside a longer word, and not a piece of a path or file name, so
// "/home/u/pst/a.ics", "mypst.ics" or "x.pst" keeps its letters; a full stop that ends a sentence is no part of one.
const PST_WORD = /(?<![\p{L}\p{N}_/\\.-])pst(?![\p{L}\p{N}_/\\-])(?!\.[\p{L}\p{N}_])/giu;

/** Speaks of ics where an engine or shell message speaks of pst, word by word. */
export const icsErrorText = (message) => String(message).replace(PST_WORD, 'ics');

/** The error text for a failed validation: the failure's message reworded, or the fixed text without one. */
export function validationErrorText(failure) {
  const message = failure !== null && typeof failure === 'object' ? failure.message : undefined;
  if (typeof message !== 'string' || message === '') return UNPROCESSED_FILE_TEXT;
  return icsErrorText(message);
}
