import { headerButtonClass } from './headerStyles.js';

/** One of the header's four buttons: tooltip and accessible name from `label`, and the expanded state of a menu. */
export default function HeaderButton({ label, expanded, onClick, children }) {
  return (
    <button
      type="button"
      className={headerButtonClass}
      title={label}
      aria-label={label}
      aria-expanded={expanded}
      onClick={onClick}
    >
      {children}
    </button>
  );
}
