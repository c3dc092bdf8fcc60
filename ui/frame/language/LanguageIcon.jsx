/**
 * The globe of the language button, drawn in the text colour around it, so it follows the theme and keeps the
 * contrast of the label beside it.
 */
export default function LanguageIcon({ className }) {
  return (
    <svg viewBox="0 0 64 64" fill="none" stroke="currentColor" aria-hidden="true" focusable="false" className={className}>
      <circle cx="32" cy="32" r="26" strokeWidth="3.5" />
      <ellipse cx="32" cy="32" rx="11" ry="26" strokeWidth="3" />
      <path d="M7 24h50M7 40h50" strokeWidth="3" />
    </svg>
  );
}
