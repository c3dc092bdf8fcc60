import { ChevronDown, ChevronRight } from 'lucide-react';

import { formatBytes } from '../frame/formatBytes.js';
import { useLanguage } from '../frame/language/useLanguage.js';
import { useTheme } from '../frame/theme/useTheme.js';
import { attachmentLabel } from './attachmentFiles.js';

/** The item's attachments: a toggle line and, while open, a grid of three columns. */
export default function AttachmentsGrid({ attachments, expanded, onToggle, onOpen }) {
  const { t } = useLanguage();
  const { isDark } = useTheme();
  const icon = `svg-icon h-4 w-4 shrink-0 ${isDark ? 'invert' : ''}`;
  return (
    <div className="mb-3">
      <button
        type="button"
        data-testid="attachments-toggle"
        aria-expanded={expanded}
        className="mb-2 flex items-center gap-2 text-xs font-semibold text-gray-700 dark:text-gray-200"
        onClick={onToggle}
      >
        <img src="/icon/attachments.svg" alt="" className={icon} />
        <span>{`${t('explorer_screen.attachments_label')} (${attachments.length})`}</span>
        {expanded ? <ChevronDown className="h-3 w-3" /> : <ChevronRight className="h-3 w-3" />}
      </button>
      {expanded && (
        <ul className="grid grid-cols-3 gap-2" data-testid="attachments-grid">
          {attachments.map((attachment, index) => (
            <li key={attachment?.Id ?? index}>
              <button
                type="button"
                data-testid="attachment-entry"
                className="flex w-full items-center gap-2 rounded-md border border-gray-200 p-2 text-left text-xs hover:bg-gray-50 dark:border-gray-700 dark:hover:bg-gray-700"
                onClick={() => onOpen(index)}
              >
                <img src="/icon/attachments.svg" alt="" className={icon} />
                <span className="flex-1 truncate text-gray-800 dark:text-gray-200">{attachmentLabel(attachment, index)}</span>
                {attachment?.Size ? (
                  <span className="shrink-0 text-gray-500 dark:text-gray-400">({formatBytes(attachment.Size)})</span>
                ) : null}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
