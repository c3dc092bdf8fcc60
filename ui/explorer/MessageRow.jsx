import { memo } from 'react';

import { formatBytes } from '../frame/formatBytes.js';
import { useLanguage } from '../frame/language/useLanguage.js';
import { useTheme } from '../frame/theme/useTheme.js';
import { formatMessageDate } from './formatMessageDate.js';

/** One item of the list, in the five columns of the header row; drawn again only when its item or selection changes. */
function MessageRow({ message, selected, onSelect }) {
  const { t } = useLanguage();
  const { isDark } = useTheme();
  return (
    <div
      role="row"
      aria-selected={selected}
      data-testid="message-row"
      className={`grid cursor-pointer grid-cols-12 gap-2 border-b border-l-2 border-b-gray-100 px-3 py-2 text-xs dark:border-b-gray-700 ${
        selected
          ? 'border-l-blue-600 bg-blue-50 dark:bg-blue-900/30'
          : 'border-l-transparent hover:bg-gray-50 dark:hover:bg-gray-700/50'
      }`}
      onClick={() => onSelect(message)}
    >
      <span role="gridcell" className="col-span-5 truncate font-medium text-gray-900 dark:text-gray-100">
        {message.Subject || t('explorer_screen.no_subject')}
      </span>
      <span role="gridcell" className="col-span-3 truncate text-gray-700 dark:text-gray-300">
        {message.From || t('explorer_screen.unknown_sender')}
      </span>
      <span role="gridcell" className="col-span-2 truncate text-gray-600 dark:text-gray-400">
        {formatMessageDate(message.Date, t('explorer_screen.unknown'))}
      </span>
      <span role="gridcell" className="col-span-1 truncate text-gray-600 dark:text-gray-400">{formatBytes(message.Size)}</span>
      <span role="gridcell" className="col-span-1">
        {message.HasAttachments === true && (
          <img src="/icon/attachments.svg" alt="" className={`svg-icon h-3.5 w-3.5 ${isDark ? 'invert' : ''}`} />
        )}
      </span>
    </div>
  );
}

export default memo(MessageRow);
