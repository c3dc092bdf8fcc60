import { headerButtonClass } from './headerStyles.js';

/**
 * One of the header's four buttons: tooltip and accessible name from `label` (the name from `name` when the button
 * shows a text of its own, which the name must contain), and the expanded state of a menu.
 */
export default function HeaderButton({ label, name = label, expanded, onClick, children }) {
  return (
    <button
      type="button"
      className={headerButtonClass}
      title={label}
      aria-label={name}
      aria-expanded={expanded}
      onClick={onClick}
    >
      {children}
    </button>
  );
}
