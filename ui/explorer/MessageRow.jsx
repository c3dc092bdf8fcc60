import { memo } from 'react';

import { formatBytes } from '../frame/formatBytes.js';
import { useLanguage } from '../frame/language/useLanguage.js';
import { useTheme } from '../frame/theme/useTheme.js';
import { formatMessageDate } from './formatMessageDate.js';
import { ROW_HEIGHT } from './useWindowedRows.js';

// Subject and sender share what is left; the date, the size and the mark keep the width their longest text needs.
export const COLUMNS = 'minmax(0,5fr) minmax(0,3fr) 9.5rem 4.5rem 2rem';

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
      data-testid="message-row"
      data-index={index}
      tabIndex={focusable ? 0 : -1}
      style={{ gridTemplateColumns: COLUMNS, height: ROW_HEIGHT }}
      className={`grid cursor-pointer items-center gap-2 border-b border-l-2 border-b-gray-100 px-3 text-xs focus:outline-none focus-visible:ring-2 focus-visible:ring-inset focus-visible:ring-blue-500 dark:border-b-gray-700 ${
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
      <span role="gridcell" className="truncate font-medium text-gray-900 dark:text-gray-100">
        {message.Subject || t('explorer_screen.no_subject')}
      </span>
      <span role="gridcell" className="truncate text-gray-700 dark:text-gray-300">
        {message.From || t('explorer_screen.unknown_sender')}
      </span>
      <span role="gridcell" className="truncate whitespace-nowrap text-gray-600 dark:text-gray-400">
        {formatMessageDate(message.Date, t('explorer_screen.unknown'))}
      </span>
      <span role="gridcell" className="truncate whitespace-nowrap text-gray-600 dark:text-gray-400">{formatBytes(message.Size)}</span>
      <span role="gridcell">
        {message.HasAttachments === true && (
          <img src="/icon/attachments.svg" alt="" className={`svg-icon h-3.5 w-3.5 ${isDark ? 'invert' : ''}`} />
        )}
      </span>
    </div>
  );
}

export default memo(MessageRow);
