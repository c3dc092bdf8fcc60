import { memo } from 'react';

import { formatBytes } from '../frame/formatBytes.js';
import { useLanguage } from '../frame/language/useLanguage.js';
import { useTheme } from '../frame/theme/useTheme.js';
import { formatMessageDate } from './formatMessageDate.js';
import { ROW_HEIGHT } from './useWindowedRows.js';

// The subject takes every pixel the date, the size and the mark leave, with the sender on the line below it; the
// date breaks after its day, so its column needs the width of the longer half only.
export const COLUMNS = 'minmax(0,1fr) 6.5rem 4.5rem 2rem';
// Where each cell of a row, and each heading, stands: subject over sender in the first column, the rest beside them.
export const CELL_PLACES = [
  { gridColumn: 1, gridRow: 1 },
  { gridColumn: 1, gridRow: 2 },
  { gridColumn: 2, gridRow: '1 / span 2' },
  { gridColumn: 3, gridRow: '1 / span 2' },
  { gridColumn: 4, gridRow: '1 / span 2' },
];
// The grid's own row (the headings) is row 1: an item's row number is its index plus 2.
export const FIRST_ITEM_ROW = 2;

/**
 * One item of the list, in the five columns of the header row, at the fixed height the windowed list counts on;
 * drawn again only when its item, selection or focus changes. Enter or Space opens it like a click.
 */
function MessageRow({ message, index, selected, focusable, onSelect, onFocusRow }) {
  const { t } = useLanguage();
  const { isDark } = useTheme();
  return (
    <div
      role="row"
      aria-selected={selected}
      aria-rowindex={index + FIRST_ITEM_ROW}
      data-testid="message-row"
      data-index={index}
      tabIndex={focusable ? 0 : -1}
      style={{ gridTemplateColumns: COLUMNS, gridTemplateRows: 'auto auto', height: ROW_HEIGHT }}
      className={`grid cursor-pointer content-center items-center gap-x-2 gap-y-0 border-b border-l-2 border-b-gray-100 px-3 text-xs focus:outline-none focus-visible:ring-2 focus-visible:ring-inset focus-visible:ring-blue-500 dark:border-b-gray-700 ${
        selected
          ? 'border-l-blue-600 bg-blue-50 dark:bg-blue-900/30'
          : 'border-l-transparent hover:bg-gray-50 dark:hover:bg-gray-700/50'
      }`}
      onClick={() => onSelect(message)}
      onFocus={() => onFocusRow(index)}
      onKeyDown={(event) => {
        if (event.key !== 'Enter' && event.key !== ' ') return;
        event.preventDefault();
        onSelect(message);
      }}
    >
      <span role="gridcell" style={CELL_PLACES[0]} className="truncate font-medium leading-4 text-gray-900 dark:text-gray-100">
        {message.Subject || t('explorer_screen.no_subject')}
      </span>
      <span role="gridcell" style={CELL_PLACES[1]} className="truncate text-[11px] leading-4 text-gray-600 dark:text-gray-400">
        {message.From || t('explorer_screen.unknown_sender')}
      </span>
      <span role="gridcell" style={CELL_PLACES[2]} className="line-clamp-2 break-words leading-4 text-gray-600 dark:text-gray-400">
        {formatMessageDate(message.Date, t('explorer_screen.unknown'), undefined, message.AllDay === true)}
      </span>
      <span role="gridcell" style={CELL_PLACES[3]} className="truncate whitespace-nowrap text-gray-600 dark:text-gray-400">
        {formatBytes(message.Size)}
      </span>
      <span role="gridcell" style={CELL_PLACES[4]}>
        {message.HasAttachments === true && (
          <img
            src="/icon/attachments.svg"
            alt={t('explorer_screen.has_attachments_label')}
            className={`svg-icon h-3.5 w-3.5 ${isDark ? 'invert' : ''}`}
          />
        )}
      </span>
    </div>
  );
}

export default memo(MessageRow);
