import { Copy, Minus, Square, X } from 'lucide-react';

// The buttons fill the bar to its edges, where an outer ring would be cut off: the focus ring is drawn inside.
const focusRing = 'focus:outline-none focus-visible:ring-2 focus-visible:ring-inset focus-visible:ring-blue-500';
const plainButton = `no-drag flex h-8 w-12 items-center justify-center transition-colors duration-150 hover:bg-gray-200 dark:hover:bg-gray-700 ${focusRing}`;
const plainGlyph = 'h-4 w-4 text-gray-600 dark:text-gray-300';

/** The three flat buttons of the Windows style, at the right of the title bar. */
export default function WindowsWindowButtons({ maximized, onMinimize, onToggleMaximize, onClose }) {
  const maximizeLabel = maximized ? 'Restore' : 'Maximize';
  const MaximizeGlyph = maximized ? Copy : Square;
  return (
    <div className="flex h-full">
      <button type="button" aria-label="Minimize" title="Minimize" className={plainButton} onClick={onMinimize}>
        <Minus aria-hidden="true" className={plainGlyph} />
      </button>
      <button
        type="button"
        aria-label={maximizeLabel}
        title={maximizeLabel}
        data-maximized={maximized ? 'true' : 'false'}
        className={plainButton}
        onClick={onToggleMaximize}
      >
        <MaximizeGlyph aria-hidden="true" className={plainGlyph} />
      </button>
      <button
        type="button"
        aria-label="Close"
        title="Close"
        className={`no-drag group flex h-8 w-12 items-center justify-center transition-colors duration-150 hover:bg-red-500 ${focusRing}`}
        onClick={onClose}
      >
        <X aria-hidden="true" className="h-4 w-4 text-gray-900 group-hover:text-white dark:text-gray-100" />
      </button>
    </div>
  );
}
