/** The text of a failure: a rejection arrives as a plain text, a thrown failure carries a message. */
export function failureText(failure) {
  if (typeof failure === 'string') return failure;
  if (failure && typeof failure.message === 'string') return failure.message;
  return String(failure);
}
