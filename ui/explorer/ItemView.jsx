import { Hash, Paperclip, User } from 'lucide-react';

import { formatBytes } from '../frame/formatBytes.js';
import { useLanguage } from '../frame/language/useLanguage.js';
import { useTheme } from '../frame/theme/useTheme.js';
import AttachmentsGrid from './AttachmentsGrid.jsx';
import { formatMessageDate } from './formatMessageDate.js';
import SafeBody from './SafeBody.jsx';

function Fact({ icon: Icon, children, testId }) {
  return (
    <span className="flex items-center gap-1" data-testid={testId}>
      <Icon aria-hidden="true" className="h-3 w-3" />
      {children}
    </span>
  );
}

function Detail({ label, value }) {
  return (
    <div>
      <div className="text-[11px] uppercase text-gray-500 dark:text-gray-400">{label}</div>
      <div className="truncate text-xs font-medium text-gray-800 dark:text-gray-200">{value}</div>
    </div>
  );
}

/** The right pane: the chosen item's header, details, attachments and body. */
export default function ItemView({ item, folder, attachmentsExpanded, onToggleAttachments, onOpenAttachment }) {
  const { t } = useLanguage();
  const { isDark } = useTheme();
  if (!item) {
    return (
      <section data-testid="item-view" className="flex flex-1 flex-col items-center justify-center gap-2 rounded-lg bg-white p-6 dark:bg-gray-800">
        <img src="/icon/file.svg" alt="" className="svg-icon h-10 w-10 opacity-60" />
        <p className="text-sm font-medium text-gray-700 dark:text-gray-200">{t('explorer_screen.no_message_selected')}</p>
        <p className="text-xs text-gray-500 dark:text-gray-400">{t('explorer_screen.select_message_to_view')}</p>
      </section>
    );
  }
  const attachments = Array.isArray(item.Attachments) ? item.Attachments : [];
  const id = typeof item.Id === 'string' ? item.Id : String(item.Id ?? '');
  const unknown = t('explorer_screen.unknown');
  return (
    <section data-testid="item-view" className="flex min-w-0 flex-1 flex-col overflow-auto rounded-lg bg-white p-4 dark:bg-gray-800">
      <h2 className="mb-1 break-words text-base font-bold text-gray-900 dark:text-gray-100" data-testid="item-subject">
        {item.Subject || t('explorer_screen.no_subject')}
      </h2>
      <div className="mb-3 flex flex-wrap gap-3 text-xs text-gray-600 dark:text-gray-300">
        <Fact icon={User} testId="item-from">{item.From || unknown}</Fact>
        <span className="flex items-center gap-1" data-testid="item-date">
          <img src="/icon/calender.svg" alt="" className={`svg-icon h-3 w-3 ${isDark ? 'invert' : ''}`} />
          {formatMessageDate(item.Date, unknown, undefined, item.AllDay === true)}
        </span>
        <Fact icon={Hash} testId="item-id">{`${id.slice(0, 8)}...`}</Fact>
        {item.HasAttachments === true && (
          <Fact icon={Paperclip} testId="item-attachment-count">
            {t('explorer_screen.attachments_count').replace('{count}', String(attachments.length))}
          </Fact>
        )}
      </div>
      <div className="mb-3 grid grid-cols-4 gap-3 rounded-md bg-gray-50 p-3 dark:bg-gray-900/40" data-testid="item-details">
        <Detail label={t('explorer_screen.size_label')} value={formatBytes(item.Size)} />
        <Detail label={t('explorer_screen.folder_label')} value={folder?.DisplayName || unknown} />
        <Detail
          label={t('explorer_screen.has_attachments_label')}
          value={item.HasAttachments === true ? t('explorer_screen.yes') : t('explorer_screen.no')}
        />
        <Detail label={t('explorer_screen.attachments_label')} value={String(attachments.length)} />
      </div>
      {attachments.length > 0 && (
        <AttachmentsGrid
          attachments={attachments}
          expanded={attachmentsExpanded}
          onToggle={onToggleAttachments}
          onOpen={(index) => onOpenAttachment(item.Id, index)}
        />
      )}
      <h3 className="mb-2 text-xs font-semibold text-gray-700 dark:text-gray-200">{t('explorer_screen.message_content')}</h3>
      <div className="flex min-h-[320px] flex-1 flex-col rounded-md border border-gray-200 p-3 dark:border-gray-700" data-testid="item-content">
        {item.Body ? (
          <SafeBody html={item.Body} isDark={isDark} />
        ) : (
          <pre className="whitespace-pre-wrap break-words font-sans text-xs text-gray-800 dark:text-gray-200" data-testid="item-preview">
            {item.Preview || t('explorer_screen.no_content_available')}
          </pre>
        )}
      </div>
    </section>
  );
}
